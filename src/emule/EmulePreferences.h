#pragma once

#include <QString>
#include <filesystem>
#include <vector>

// What a cycle takes from eMule's (or aMule's) settings file.
//
// Paths are taken as eMule means them: relative ones relative to the eMule directory; under
// Wine, a path with a drive letter (C:\Program Files\eMule\Temp) through the Wine prefix that
// holds the eMule directory (the nearest ancestor with dosdevices/, whose "c:" link leads to
// the drive), with backslashes as separators and each component that does not exist in its
// exact case matched without regard to case, as Windows does.
struct EmulePreferences {
    std::filesystem::path SettingsFile;  // the file read (it may not exist)
    QString Nick;                        // "eMule User" when not set
    // TempDir first, then eMule's further temporary directories (TempDirs), without
    // duplicates. A drive no Wine prefix maps leaves its directory out (see Warnings).
    std::vector<std::filesystem::path> TempDirs;
    // Where completed downloads go (eMuleDir/Incoming when not set); empty when it names a
    // drive no Wine prefix maps.
    std::filesystem::path IncomingDir;
    // One text per temporary directory whose downloads cannot be listed (missing, not a
    // directory, unreadable, on an unmapped drive), naming the path and the reason.
    std::vector<QString> Warnings;
};

// The settings file of an eMule directory: the first of preferences.ini,
// config/preferences.ini and amule.conf that exists; preferences.ini when none does.
std::filesystem::path LocateSettingsFile(const std::filesystem::path& emuleDir);

// Reads Nick, TempDir, TempDirs and IncomingDir of section [eMule] and checks that the
// temporary directories can be listed. Writes nothing.
EmulePreferences ReadEmulePreferences(const std::filesystem::path& emuleDir);

// The warnings of EmulePreferences for these temporary directories: one per directory that
// is missing, is not a directory or cannot be read.
std::vector<QString> TempDirWarnings(const std::vector<std::filesystem::path>& tempDirs);

// Whether the settings file has the online signature on, as eMule reads it (OnlineSignature
// starting with a non-zero number).
bool OnlineSignatureIsOn(const std::filesystem::path& settingsFile);

// Switches eMule's online signature on: OnlineSignature=1 in section [eMule] of the settings
// file (LocateSettingsFile), changing only that line (or creating the file). A file that
// already has it on (any non-zero number, as eMule reads it) is left untouched. Throws
// IniWriteError naming the file when it cannot be written.
void WriteOnlineSignatureOn(const std::filesystem::path& settingsFile);
