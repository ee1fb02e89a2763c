#include "app/gui/WindowMode.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "app/core/CleanStop.h"
#include "app/core/Log.h"
#include "app/gui/Form1.h"
#include "app/gui/Language.h"
#include "texts/InterfaceTexts.h"

namespace {

// How long a second start tries to reach the window open first (it may still be starting).
constexpr std::chrono::seconds kReachOpenWindow{5};

}  // namespace

WindowInstance::WindowInstance(const std::filesystem::path& configIni)
    : PollLock(std::make_shared<InstanceLock>(configIni)),
      Channel(configIni),
      configIni_(configIni),
      windowLock_(configIni, QStringLiteral("window")) {}

bool WindowInstance::First(bool inTray) {
    const QString file = QString::fromStdString(configIni_.string());
    if (!windowLock_.TryLock()) {
        LogLine(WindowChannel::AskToShow(configIni_, kReachOpenWindow)
                    ? LoadQText(texts::WindowBroughtForward).arg(file)
                    : LoadQText(texts::WindowDidNotAnswer).arg(file));
        return false;
    }
    // Probed only: the window takes it when it starts polling.
    if (PollLock->TryLock()) {
        PollLock->Unlock();
        return true;
    }
    const QString told = LoadQText(texts::WindowNotOpened).arg(PollLock->HeldElsewhereText());
    LogLine(told);
    if (!inTray) {
        QMessageBox::information(nullptr, QStringLiteral("Tolvane"), told);
    }
    return false;
}

int RunWindow(QApplication& app, PollingCycle& cycle, bool inTray, WindowInstance* instance) {
    InitGuiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tolvane/icon16.png")));
    // The window may sit in the tray while an error box is the only window shown: closing that
    // box must not end the program. The program ends when the window closes.
    app.setQuitOnLastWindowClosed(false);
    InstallQtTranslations(app);
    FormHooks hooks;
    if (instance != nullptr) {
        hooks.PollLock = instance->PollLock;
    }
    TForm1 form(cycle, std::move(hooks));
    if (instance != nullptr) {
        instance->Channel.OnShowAsked = [&form] { form.Tray().Show(); };
        instance->Channel.Listen();
    }
    form.OnClosed = [] { QCoreApplication::quit(); };
    // A logout's SIGTERM ends the window as it ends --headless.
    CleanStop stop(app, cycle);
    stop.OnStopping = [&form] { form.LeaveForStop(); };
    if (!inTray || !form.Tray().Available()) {
        form.show();
    }
    form.ResumePolling();
    const int status = app.exec();
    if (stop.Stopping()) {
        stop.Finish();
        return 0;
    }
    return status;
}
