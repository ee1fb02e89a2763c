#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <variant>

enum class RunMode { Window, Headless, Once, Report, SetPassword, SignIn, Help, Version };

struct Options {
    RunMode mode = RunMode::Window;
    std::optional<std::filesystem::path> config;
    std::optional<QString> emuleDir;
    std::optional<QString> dnsServer;  // ADDR or ADDR:PORT
    std::optional<std::uint16_t> smtpPort;
    bool verbose = false;
    bool tray = false;  // the window starts hidden in the notification area
};

struct CommandLineError {
    QString message;
};

// Parses the arguments after the program name.
std::variant<Options, CommandLineError> ParseCommandLine(const QStringList& arguments);

// The usage text of the named program; the window mode is listed only for the build that has it.
QString HelpText(const QString& program, bool withWindow);
