#include "app/core/CoreMain.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/core/Log.h"
#include "app/core/Modes.h"
#include "app/core/PasswordStore.h"
#include "app/core/Settings.h"

namespace {

constexpr int kBadCommandLine = 2;

QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}

void PrintError(const ProgramBuild& build, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", build.name, message.toLocal8Bit().constData());
}

int RunCoreMode(int argc, char** argv, const Options& options) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("Tolvane");
    std::unique_ptr<PollingCycle> cycle;
    try {
        ChooseLanguage(ConfigIniPath(options.config));
        cycle = MakeCycle(options);
    } catch (const std::exception& error) {
        LogLine(QString("error: ") + QString::fromLocal8Bit(error.what()));
        return 1;
    }
    switch (options.mode) {
        case RunMode::Headless:
            return RunHeadless(app, *cycle);
        case RunMode::Once:
            return RunOnce(app, *cycle);
        default:
            return RunReport(*cycle);
    }
}

}  // namespace

int CoreMain(int argc, char** argv, const ProgramBuild& build) {
    const auto parsed = ParseCommandLine(ArgumentsOf(argc, argv));
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        PrintError(build, error->message);
        return kBadCommandLine;
    }
    const Options& options = std::get<Options>(parsed);
    const bool hasWindow = static_cast<bool>(build.runWindow);
    switch (options.mode) {
        case RunMode::Help:
            std::fputs(HelpText(build.name, hasWindow).toLocal8Bit().constData(), stdout);
            return 0;
        case RunMode::Version:
            std::printf("%s %s\n", build.name, TOLVANE_VERSION);
            return 0;
        case RunMode::Window:
            if (!hasWindow) {
                PrintError(build,
                           "this build has no window: choose --headless, --once or --report "
                           "(see --help)");
                return kBadCommandLine;
            }
            return build.runWindow(argc, argv, options);
        case RunMode::Headless:
        case RunMode::Once:
        case RunMode::Report:
            return RunCoreMode(argc, argv, options);
        case RunMode::SetPassword: {
            QCoreApplication app(argc, argv);
            app.setApplicationName("Tolvane");
            return RunSetPassword(app, ConfigIniPath(options.config));
        }
    }
    return 1;
}
