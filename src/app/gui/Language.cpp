#include "app/gui/Language.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/gui/WindowMode.h"
#include "texts/InterfaceTexts.h"

void ApplyLanguage(const QString& choice) {
    texts::SetLanguage(choice);
    // Without Debian's translations Qt's own texts stay English: no reason to refuse a language.
    InstallQtTranslations(*QCoreApplication::instance());
    // Sent whether or not Qt's translator changed: our own texts did.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}
