#pragma once

#include <QString>
#include <filesystem>
#include <vector>

// What a cycle takes from eMule's (or aMule's) settings file.
struct EmulePreferences {
    std::filesystem::path SettingsFile;  // the file read (it may not exist)
    QString Nick;                        // "eMule User" when not set
    // TempDir first, then eMule's further temporary directories (TempDirs), without
    // duplicates; relative ones are taken relative to the eMule directory.
    std::vector<std::filesystem::path> TempDirs;
};

// The settings file of an eMule directory: the first of preferences.ini,
// config/preferences.ini and amule.conf that exists; preferences.ini when none does.
std::filesystem::path LocateSettingsFile(const std::filesystem::path& emuleDir);

// Reads Nick, TempDir and TempDirs of section [eMule]. Writes nothing.
EmulePreferences ReadEmulePreferences(const std::filesystem::path& emuleDir);

// Switches eMule's online signature on: OnlineSignature=1 in section [eMule] of the settings
// file (LocateSettingsFile), changing only that line (or creating the file). Throws
// IniWriteError naming the file when it cannot be written.
void WriteOnlineSignatureOn(const std::filesystem::path& settingsFile);
