#include "app/gui/Language.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "texts/InterfaceTexts.h"

bool InstallQtTranslations(QCoreApplication& app) {
    // One of ours at a time: the latest installed translator would win over a later choice.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(texts::CurrentLanguage()), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    installed = translator.release();
    installed->setParent(&app);  // the application owns it from now on
    return true;
}

void ApplyLanguage(const QString& choice) {
    texts::SetLanguage(choice);
    // Without Debian's translations Qt's own texts stay English: no reason to refuse a language.
    InstallQtTranslations(*QCoreApplication::instance());
    // Sent whether or not Qt's translator changed: our own texts did.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
}
