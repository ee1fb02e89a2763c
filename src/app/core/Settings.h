#pragma once

#include <QString>
#include <filesystem>
#include <optional>

// The four values the user sets in the window, as the window's fields hold them: the period
// stays text, so whatever the field shows is written back, number or not.
struct Settings {
    QString Edit1;  // sender's address
    QString Edit2;  // recipient's address
    QString Edit4;  // period in minutes
    QString Edit5;  // eMule's directory
};

// config.ini beside the executable when that directory is writable (portable use), otherwise
// in the user's configuration directory; an explicit path wins.
std::filesystem::path ConfigIniPath(const std::optional<std::filesystem::path>& override);

// Reads the four keys of section "config"; a missing file or key gives its default text.
Settings ReadSettings(const std::filesystem::path& configIni);

// saveini: writes the four keys; throws IniWriteError naming the file.
void SaveSettings(const std::filesystem::path& configIni, const Settings& settings);

// The period field read as a whole number (TSpinEdit's Value): anything else reads as 0.
long long PeriodValue(const QString& periodText);
