/*
 * Starts the program with a window: main hands CoreMain a callback, which builds the application,
 * the window instance and the polling cycle before entering RunWindow. The language and the
 * instance both come from the same configuration path.
 */
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/core/CoreMain.h"
#include "app/core/Log.h"
#include "app/core/Modes.h"
#include "app/core/Settings.h"
#include "app/gui/Language.h"
#include "app/gui/WindowMode.h"
#include "platform/Console.h"
#include "platform/Desktop.h"
#include "texts/InterfaceTexts.h"

namespace {

int ShowWindow(int argc, char** argv, const Options& options) {
    // Tested before QApplication is constructed, because Qt ends the process itself when it cannot
    // connect to a display.
    if (!DesktopAvailable()) {
        std::fprintf(stderr, "tolvane: %s\n",
                     LoadQText(texts::CliNoDisplay).toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    app.setApplicationName("Tolvane");
    // Both are declared outside the try so that they are still alive in RunWindow, and after app
    // so that they are destroyed before it.
    std::unique_ptr<PollingCycle> cycle;
    std::unique_ptr<WindowInstance> instance;
    try {
        const std::filesystem::path configIni = ConfigIniPath(options.config);
        ApplyLanguage(ReadSettings(configIni).language);
        instance = std::make_unique<WindowInstance>(configIni);
        if (!instance->First(options.tray)) {
            return 0;
        }
        cycle = MakeCycle(options);
    } catch (const std::exception& error) {
        LogLine(LoadQText(texts::LogError).arg(QString::fromLocal8Bit(error.what())));
        QMessageBox::critical(nullptr, QStringLiteral("Tolvane"),
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }
    cycle->OnMailBusy = [] { QApplication::beep(); };
    cycle->OnMailOutcome = [](const MailOutcome& outcome) { LogLine(outcome.text); };
    return RunWindow(app, *cycle, options.tray, instance.get());
}

}  // namespace

int main(int argc, char** argv) {
    AttachParentConsole();
    return CoreMain(argc, argv, {"tolvane", ShowWindow});
}
