#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "app/core/CommandLine.h"
#include "app/core/Log.h"
#include "app/core/Modes.h"
#include "app/core/PasswordStore.h"
#include "app/core/Settings.h"
#include "app/gui/WindowMode.h"

namespace {

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

bool HaveDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        std::fprintf(stderr, "tolvane: %s\n", error->message.toLocal8Bit().constData());
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    switch (options.mode) {
        case RunMode::Help:
            std::fputs(HelpText().toLocal8Bit().constData(), stdout);
            return 0;
        case RunMode::Version:
            std::printf("tolvane %s\n", TOLVANE_VERSION);
            return 0;
        case RunMode::Headless: {
            QCoreApplication app(argc, argv);
            app.setApplicationName("Tolvane");
            auto cycle = MakeCycle(options);
            return RunHeadless(app, *cycle);
        }
        case RunMode::SetPassword: {
            QCoreApplication app(argc, argv);
            app.setApplicationName("Tolvane");
            return RunSetPassword(app, ConfigIniPath(options.config));
        }
        case RunMode::Report: {
            QCoreApplication app(argc, argv);
            auto cycle = MakeCycle(options);
            return RunReport(*cycle);
        }
        case RunMode::Once: {
            QCoreApplication app(argc, argv);
            auto cycle = MakeCycle(options);
            return RunOnce(app, *cycle);
        }
        case RunMode::Window:
            if (!HaveDisplay()) {
                std::fputs("tolvane: no display; run with --headless (see --help)\n", stderr);
                return 1;
            }
            {
                QApplication app(argc, argv);
                app.setApplicationName("Tolvane");
                auto cycle = MakeCycle(options);
                cycle->OnMailBusy = [] { QApplication::beep(); };
                cycle->OnMailOutcome = [](const MailOutcome& outcome) { LogLine(outcome.text); };
                return RunWindow(app, *cycle);
            }
    }
    return 1;
}
