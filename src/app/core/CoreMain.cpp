#include "app/core/CoreMain.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "app/core/InstanceLock.h"
#include "app/core/Log.h"
#include "app/core/Modes.h"
#include "app/core/Settings.h"
#include "app/core/SignIn.h"
#include "app/core/secrets/PasswordStore.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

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

// How long --once waits for another program's mail to end before it gives up.
constexpr std::chrono::seconds kOnceWaitsForLock{5};

int RunCoreMode(int argc, char** argv, const Options& options) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("Tolvane");
    // --report only reads (not even the lock's folder is made); the others poll or send, which
    // one program at a time may do.
    std::optional<InstanceLock> lock;
    if (options.mode != RunMode::Report) {
        lock.emplace(ConfigIniPath(options.config));
        switch (lock->Take(options.mode == RunMode::Once ? kOnceWaitsForLock
                                                         : std::chrono::seconds(0))) {
            case InstanceLock::Outcome::Taken:
                break;
            case InstanceLock::Outcome::Unusable:
                LogLine(LoadQText(texts::LogWarning).arg(lock->UnusableText()));
                break;
            case InstanceLock::Outcome::HeldElsewhere:
                LogLine(LoadQText(texts::LogError)
                            .arg(LoadQText(texts::LogAnotherInstanceEnds)
                                     .arg(lock->HeldElsewhereText())));
                return kExitAnotherInstance;
        }
    }
    std::unique_ptr<PollingCycle> cycle;
    try {
        cycle = MakeCycle(options);
    } catch (const std::exception& error) {
        LogLine(LoadQText(texts::LogError).arg(QString::fromLocal8Bit(error.what())));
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

// --help and every message speak config.ini's language. The command line is looked at for
// --config before it is checked, so that its own mistakes are told in that language too.
void ChooseMessageLanguage(int argc, char** argv, const QStringList& arguments) {
    std::optional<std::filesystem::path> config;
    const qsizetype at = arguments.indexOf(QStringLiteral("--config"));
    if (at >= 0 && at + 1 < arguments.size() && !arguments[at + 1].isEmpty()) {
        config = NativePath(arguments[at + 1]);
    }
    // Where config.ini is depends on where the program is, which Qt knows from its
    // application object; the mode makes its own afterwards.
    QCoreApplication probe(argc, argv);
    try {
        ChooseLanguage(ConfigIniPath(config));
    } catch (const std::exception&) {
        // An unreadable config.ini is told by the mode that needs it; the texts stay Spanish.
    }
}

}  // namespace

int CoreMain(int argc, char** argv, const ProgramBuild& build) {
    const QStringList arguments = ArgumentsOf(argc, argv);
    ChooseMessageLanguage(argc, argv, arguments);
    const auto parsed = ParseCommandLine(arguments);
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
                PrintError(build, LoadQText(texts::CliNoWindow));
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
        case RunMode::SignIn: {
            QCoreApplication app(argc, argv);
            app.setApplicationName("Tolvane");
            return RunSignIn(app, ConfigIniPath(options.config));
        }
    }
    return 1;
}
