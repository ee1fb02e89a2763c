#include "app/gui/WindowMode.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "app/gui/Form1.h"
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

int RunWindow(QApplication& app, PollingCycle& cycle, bool inTray) {
    InitGuiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    // The window may sit in the tray while an error box is the only window shown: closing that
    // box must not end the program. The program ends when the window closes.
    app.setQuitOnLastWindowClosed(false);
    InstallQtTranslations(app);
    TForm1 form(cycle);
    form.OnClosed = [] { QCoreApplication::quit(); };
    if (!inTray || !form.Tray().Available()) {
        form.show();
    }
    form.ResumePolling();
    return app.exec();
}
