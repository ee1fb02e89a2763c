/*
 * Turns the command line into Options or a single error, and builds the help text. Parsing goes
 * through the arguments once from left to right, trying mode flags first, then plain switches,
 * then options that take the next argument as their value. The first problem ends it, so the
 * caller gets either complete options or an error text, not both.
 */
#include "app/core/CommandLine.h"

#include "platform/Desktop.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

struct ModeFlag {
    const char* flag;
    RunMode mode;
};
constexpr ModeFlag kModes[] = {
    {"--headless", RunMode::Headless},
    {"--once", RunMode::Once},
    {"--report", RunMode::Report},
    {"--help", RunMode::Help},
    {"-h", RunMode::Help},
    {"--version", RunMode::Version},
    {"--set-password", RunMode::SetPassword},
    {"--sign-in", RunMode::SignIn},
};

std::optional<RunMode> ModeOf(const QString& argument) {
    for (const ModeFlag& mode : kModes) {
        if (argument == QLatin1String(mode.flag)) {
            return mode.mode;
        }
    }
    return std::nullopt;
}

std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool ok = false;
    // toUInt clears ok for text that is no number, is negative or overflows. The range test then
    // refuses 0 and 65536, which would not survive the narrowing to 16 bits.
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// The list must not hold the program's name: parsing starts at index 0, where a name would be
// refused as an unknown option. When a value option is repeated, the last one wins.
std::variant<Options, CommandLineError> ParseCommandLine(const QStringList& arguments) {
    Options options;
    bool modeSeen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (const auto mode = ModeOf(argument)) {
            // Repeating a mode is fine, as in "--help -h", while "--once --report" is refused.
            // modeSeen keeps the initial mode from counting as a choice.
            if (modeSeen && options.mode != *mode) {
                return CommandLineError{LoadQText(texts::CliOneMode)};
            }
            options.mode = *mode;
            modeSeen = true;
            continue;
        }
        if (argument == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (argument == "--tray") {
            options.tray = true;
            continue;
        }
        const bool takesValue = argument == "--config" || argument == "--emule-dir" ||
                                argument == "--dns-server" || argument == "--smtp-port";
        if (!takesValue) {
            return CommandLineError{LoadQText(texts::CliUnknownOption).arg(argument)};
        }
        // Only a missing or empty value is refused; "--config --once" takes "--once" as the path.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
            return CommandLineError{LoadQText(texts::CliNeedsValue).arg(argument)};
        }
        const QString value = arguments[++i];
        if (argument == "--config") {
            options.config = NativePath(value);
        } else if (argument == "--emule-dir") {
            options.emuleDir = value;
        } else if (argument == "--dns-server") {
            // Only --smtp-port is left here. A new option with a value needs a place in takesValue
            // and a branch above this one, or its value would be read as a port.
            options.dnsServer = value;
        } else if (const auto port = ParsePort(value)) {
            options.smtpPort = port;
        } else {
            return CommandLineError{LoadQText(texts::CliBadSmtpPort)};
        }
    }
    return options;
}

QString HelpText(const QString& program, bool withWindow) {
    // The lines that differ between the build with a window and the one without.
    QString text =
        LoadQText(withWindow ? texts::HelpUsageWindow : texts::HelpUsageNoWindow).arg(program) +
        LoadQText(texts::HelpIntro);
    if (withWindow) {
        text += LoadQText(texts::HelpWindowMode);
    }
    text += LoadQText(texts::HelpBody) + LoadQText(texts::HelpOAuth) + LoadQText(texts::HelpSignIn);
    if (OnWindows()) {
        text += LoadQText(texts::HelpOnWindows);
    }
    return text;
}
