#include "app/gui/Language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "texts/InterfaceTexts.h"

void ApplyLanguage(const QString& choice) {
    const QString language = texts::SetLanguage(choice);
    // Qt's own texts (the buttons of its message boxes and file dialogs) from Debian's
    // translations; without them Qt speaks English, which is no reason to refuse a language.
    static std::unique_ptr<QTranslator> qtTexts;
    if (qtTexts) {
        QCoreApplication::removeTranslator(qtTexts.get());
    }
    qtTexts = std::make_unique<QTranslator>();
    if (qtTexts->load(QStringLiteral("qtbase_") + language,
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTexts.get());
    }
    // Sent whether or not Qt's translator changed: our own texts did.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}
