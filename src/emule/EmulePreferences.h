#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/FileStatus.h"
#include "platform/IniFile.h"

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
    // Seconds between two writes of onlinesig.dat: aMule's OnlineSignatureUpdate, eMule's 5.
    std::int64_t SignatureInterval = 5;
};

// A settings file larger than this is no eMule settings (eMule's are some kilobytes): it is
// neither read nor written.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 4 * 1024 * 1024;

// The settings file of an eMule directory as one cycle reads it: once, whole, up to the bound.
struct EmuleSettingsFile {
    // The file read: the first of preferences.ini, config/preferences.ini and amule.conf that
    // is a regular file; preferences.ini when none is.
    std::filesystem::path Path;
    bool Found = false;  // Path was read whole: Content and Stamp are its own
    IniContent Content;  // every read gives its default when not Found
    FileStatus Stamp;
    // Why nothing could be read (none of the three, one too large or unreadable) and which
    // candidates were skipped (not a regular file), each naming the file.
    std::vector<QString> Warnings;
};

// The settings file of an eMule directory: the first of preferences.ini,
// config/preferences.ini and amule.conf that is a regular file; preferences.ini when none is.
std::filesystem::path LocateSettingsFile(const std::filesystem::path& emuleDir);

// Reads the settings file of the eMule directory, without waiting on anything that is not a
// plain file: a FIFO, a device or a socket among the candidates is skipped with a warning.
EmuleSettingsFile ReadEmuleSettingsFile(const std::filesystem::path& emuleDir);

// Reads Nick, TempDir, TempDirs and IncomingDir of section [eMule] and checks that the
// temporary directories can be listed. Writes nothing.
EmulePreferences ReadEmulePreferences(const std::filesystem::path& emuleDir);
// The same from a file already read; the file's own warnings are not repeated.
EmulePreferences PreferencesOf(const std::filesystem::path& emuleDir,
                               const EmuleSettingsFile& settings);

// The warnings of EmulePreferences for these temporary directories: one per directory that
// is missing, is not a directory or cannot be read.
std::vector<QString> TempDirWarnings(const std::vector<std::filesystem::path>& tempDirs);

// Whether the settings have the online signature on, as eMule reads it (OnlineSignature
// starting with a non-zero number).
bool OnlineSignatureIsOn(const EmuleSettingsFile& settings);

// Switches eMule's online signature on: OnlineSignature=1 in section [eMule], changing only
// that line, in place (the file keeps its inode, owner, group and mode, and stays eMule's to
// save). Settings already on are left untouched; no file is ever created. When eMule saved the
// file since it was read, it is read again and the write made against that, once more at
// most. |settings| then holds what the file holds. Answers why the signature is still off
// (no settings file, read-only, a system error, saved again meanwhile), naming the file; the
// cycle goes on without it.
std::optional<QString> SwitchOnlineSignatureOn(EmuleSettingsFile& settings);
