#include "app/gui/WindowMode.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "app/gui/Form1.h"

bool InstallQtTranslations(QCoreApplication& app) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator.release()->setParent(&app);  // the application owns it from now on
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
