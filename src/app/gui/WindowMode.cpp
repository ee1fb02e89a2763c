#include "app/gui/WindowMode.h"

#include <QApplication>
#include <QIcon>

#include "app/gui/Form1.h"

int RunWindow(QApplication& app, PollingCycle& cycle) {
    InitGuiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    TForm1 form(cycle);
    form.show();
    return app.exec();
}
