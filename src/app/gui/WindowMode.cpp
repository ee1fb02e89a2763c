#include "app/gui/WindowMode.h"

#include <QApplication>
#include <QIcon>

#include "app/gui/Form1.h"

int RunWindow(QApplication& app, PollingCycle& cycle) {
    InitGuiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    // The window may sit in the tray while an error box is the only window shown: closing that
    // box must not end the program. The program ends when the window closes.
    app.setQuitOnLastWindowClosed(false);
    TForm1 form(cycle);
    form.OnClosed = [] { QCoreApplication::quit(); };
    form.show();
    form.ResumePolling();
    return app.exec();
}
