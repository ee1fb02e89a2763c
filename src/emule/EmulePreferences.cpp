/*
 * Finds and reads the settings file of an eMule or aMule directory, turns its values into usable
 * paths, and can switch the online signature on in it. Reading goes in two steps:
 * ReadEmuleSettingsFile takes the bytes and the stamp once, and PreferencesOf interprets them
 * without opening the file again. Each directory value is trimmed, decoded to file-system bytes
 * and then resolved, in that order. Problems become warning texts beside the result instead of
 * exceptions. SwitchOnlineSignatureOn writes against the same bytes and stamp, which is how a save
 * by eMule in between is noticed.
 */
#include "emule/EmulePreferences.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/IniFile.h"
#include "platform/SharedFile.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

namespace fs = std::filesystem;

const QString kSection = QStringLiteral("eMule");
const QString kDefaultNick = QStringLiteral("eMule User");

// The order is the precedence, and the first entry is also the path reported when no candidate can
// be used.
std::array<fs::path, 3> SettingsCandidates(const fs::path& emuleDir) {
    return {emuleDir / "preferences.ini", emuleDir / "config" / "preferences.ini",
            emuleDir / "amule.conf"};
}

QString SystemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool IsAmuleConf(const fs::path& settingsFile) {
    return settingsFile.filename() == "amule.conf";
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

QString ShownPath(const fs::path& path) {
    return PathToQString(path);
}

// aMule stores each byte of a path as one character (Latin-1) and writes that as UTF-8;
// undoing it gives the file-system bytes back.
std::string UnmapAmulePathBytes(const std::string& value) {
    // A folder "é" has the bytes C3 A9, which aMule takes as the two characters U+00C3 and U+00A9
    // and writes as C3 83 C2 A9. Decoding gives the two characters back, and each becomes one byte
    // again.
    if (!IsValidUtf8(value)) {
        return value;
    }
    const QString characters =
        QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(characters.size()));
    for (const QChar c : characters) {
        if (c.unicode() > 0xFF) {
            return value;  // not a byte-mapped path after all
        }
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    return bytes;
}

// eMule writes paths in its ANSI code page; file names here are UTF-8.
std::string EmulePathBytes(const std::string& value) {
    // Text valid as UTF-8 is kept, which covers plain ASCII, the same in both encodings. A lone E9
    // ("é" in the code page) is not valid UTF-8 and becomes C3 A9.
    if (IsValidUtf8(value)) {
        return value;
    }
    return DecodeCp1252(value).toUtf8().toStdString();
}

// "C:\..." or "C:" alone: a Windows path, as eMule run by Wine stores them.
std::optional<char> DriveLetter(std::string_view value) {
    const bool letter = value.size() >= 2 && ((value[0] >= 'A' && value[0] <= 'Z') ||
                                              (value[0] >= 'a' && value[0] <= 'z'));
    // "C:\Temp" and "C:" give 'c', but "C:Temp" gives nothing, so it is later handled as an
    // ordinary relative name. The letter is returned in lower case because that is how Wine names
    // its links in dosdevices.
    if (!letter || value[1] != ':' || (value.size() > 2 && value[2] != '\\' && value[2] != '/')) {
        return std::nullopt;
    }
    return static_cast<char>(value[0] | 0x20);
}

// The folder a Wine drive letter stands for: dosdevices/<letter>: of the nearest ancestor of
// the eMule directory that has dosdevices/ (the prefix eMule runs in).
std::optional<fs::path> WineDriveRoot(const fs::path& emuleDir, char letter) {
    std::error_code error;
    // The walk upwards needs an absolute path: the parents of a relative one run out at the empty
    // path before reaching the real ancestors.
    fs::path dir = fs::absolute(emuleDir, error).lexically_normal();
    if (error) {
        return std::nullopt;
    }
    for (;;) {
        if (fs::is_directory(dir / "dosdevices", error)) {
            const fs::path root =
                fs::canonical(dir / "dosdevices" / (std::string(1, letter) + ":"), error);
            // The nearest dosdevices decides. When it has no usable link for the letter, the
            // search does not go on to prefixes further up.
            if (error) {
                return std::nullopt;
            }
            return root;
        }
        const fs::path parent = dir.parent_path();
        // The root directory is its own parent, which ends the walk.
        if (parent == dir) {
            return std::nullopt;
        }
        dir = parent;
    }
}

// The entry of dir named name, in its exact case when it exists, else the one whose name
// differs only in case (Windows paths ignore case); name itself when there is none.
fs::path MatchCase(const fs::path& dir, const std::string& name) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link of the exact name still counts as
    // existing. "." and ".." are answered here because a directory listing never contains them.
    if (name == "." || name == ".." || fs::exists(fs::symlink_status(dir / name, error))) {
        return dir / name;
    }
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        if (PathToQString(it->path().filename()).compare(wanted, Qt::CaseInsensitive) == 0) {
            return it->path();
        }
    }
    return dir / name;
}

// Each component is looked up in the directory matched so far, so they have to be taken from left
// to right. "\Program Files\emule" can become "Program Files" and then "eMule" below the drive's
// root; empty components, from leading or doubled separators, are dropped.
fs::path UnderWineDrive(const fs::path& driveRoot, std::string_view windowsPath) {
    fs::path path = driveRoot;
    std::string component;
    const auto take = [&] {
        if (!component.empty()) {
            path = MatchCase(path, component);
            component.clear();
        }
    };
    for (const char c : windowsPath) {
        if (c == '\\' || c == '/') {
            take();
        } else {
            component.push_back(c);
        }
    }
    // The last component has no separator after it and would be lost without this call.
    take();
    return path;
}

struct ResolvedPath {
    std::optional<fs::path> path;
    QString problem;  // why there is no path
};

// A directory value of the settings file (already in file-system bytes) as a path here.
ResolvedPath ResolveDirectory(const fs::path& emuleDir, std::string bytes) {
    if (const auto letter = DriveLetter(bytes); letter && !DriveLettersAreNative()) {
        const auto root = WineDriveRoot(emuleDir, *letter);
        if (!root) {
            return {std::nullopt,
                    LoadQText(texts::NoWinePrefixMapsDrive)
                        .arg(ShownPath(emuleDir), QString(QChar(QLatin1Char(*letter))).toUpper())};
        }
        // substr(2) drops the letter and the colon. For "C:" alone nothing is left, and the result
        // is the root of the drive.
        return {UnderWineDrive(*root, std::string_view(bytes).substr(2)), {}};
    }
    // eMule writes directories with or without their trailing backslash.
    while (bytes.size() > 1 && (bytes.back() == '\\' || bytes.back() == '/')) {
        bytes.pop_back();
    }
    const fs::path path = PathFromUtf8(bytes);
    return {path.is_relative() ? emuleDir / path : path, {}};
}

// Empty parts are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty part.
// PreferencesOf drops them later, as values that are not set.
std::vector<std::string> SplitAtBar(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar = text.find('|'); bar != std::string::npos; bar = text.find('|', start)) {
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

QString TempDirWarning(const QString& shownPath, const QString& reason) {
    return LoadQText(texts::TempDirLeftOut).arg(shownPath, reason);
}

std::optional<QString> TempDirProblem(const fs::path& dir) {
    std::error_code error;
    const fs::file_status status = fs::status(dir, error);
    // Tested before the error code, because status() may report a missing path through both, and a
    // missing directory has a text of its own.
    if (status.type() == fs::file_type::not_found) {
        return LoadQText(texts::DoesNotExist);
    }
    if (error) {
        return LoadQText(texts::DirUnreachable).arg(QString::fromLocal8Bit(error.message()));
    }
    if (!fs::is_directory(status)) {
        return LoadQText(texts::DirIsNoDirectory);
    }
    // Opening the listing is the real test of whether the downloads in it can be read; the type
    // alone does not show missing permissions.
    fs::directory_iterator listing(dir, error);
    if (error) {
        return LoadQText(texts::DirUnreadable).arg(QString::fromLocal8Bit(error.message()));
    }
    return std::nullopt;
}

// eMule reads the value with atoi: on when it starts with a non-zero number.
bool ReadsAsOn(const QString& value) {
    const QString trimmed = value.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() &&
        (trimmed[end] == QLatin1Char('+') || trimmed[end] == QLatin1Char('-'))) {
        ++end;
    }
    // Only a digit other than 0 decides: "007" and "-1" are on, while "0", "yes" and "0x1" are
    // off, the last because reading stops at the 'x'. The test against 0x80 is needed because
    // isDigit also accepts the digits of other scripts.
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 0x80) {
        if (trimmed[end] != QLatin1Char('0')) {
            return true;
        }
        ++end;
    }
    return false;
}

}  // namespace

fs::path LocateSettingsFile(const fs::path& emuleDir) {
    const auto candidates = SettingsCandidates(emuleDir);
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return candidates[0];
}

EmuleSettingsFile ReadEmuleSettingsFile(const fs::path& emuleDir) {
    EmuleSettingsFile settings;
    const auto candidates = SettingsCandidates(emuleDir);
    settings.Path = candidates[0];
    for (const auto& candidate : candidates) {
        SharedFileRead read = ReadSharedFile(candidate, kMaxSettingsFileBytes);
        const QString shown = ShownPath(candidate);
        switch (read.outcome) {
            case SharedFileRead::Outcome::Missing:
                // Inside the switch, continue moves the for loop on to the next candidate.
                continue;
            case SharedFileRead::Outcome::NotRegular:
                settings.Warnings.push_back(LoadQText(texts::SettingsFileNotRegular).arg(shown));
                continue;
            // A file that is there but too large or unreadable ends the search, as one that was
            // read does. Going on would take settings from a candidate of lower precedence. Found
            // stays false, so nothing is written to it later.
            case SharedFileRead::Outcome::TooLarge:
                settings.Path = candidate;
                settings.Warnings.push_back(
                    LoadQText(texts::SettingsFileTooLarge)
                        .arg(shown, QString::number(kMaxSettingsFileBytes / (1024 * 1024))));
                return settings;
            case SharedFileRead::Outcome::Failed:
                settings.Path = candidate;
                settings.Warnings.push_back(
                    LoadQText(texts::SettingsFileUnreadable).arg(shown, SystemWords(read.error)));
                return settings;
            case SharedFileRead::Outcome::Read:
                settings.Path = candidate;
                settings.Found = true;
                settings.Stamp = read.stamp;
                settings.Content = IniContent::FromBytes(std::move(read.bytes));
                return settings;
        }
    }
    // Reached only when each candidate was missing or not a regular file; Path is then still the
    // first candidate.
    settings.Warnings.push_back(LoadQText(texts::NoEmuleSettingsFile).arg(ShownPath(emuleDir)));
    return settings;
}

EmulePreferences ReadEmulePreferences(const fs::path& emuleDir) {
    const EmuleSettingsFile settings = ReadEmuleSettingsFile(emuleDir);
    EmulePreferences preferences = PreferencesOf(emuleDir, settings);
    // Put in front, so that the warnings about the file come before those about its directories.
    preferences.Warnings.insert(preferences.Warnings.begin(), settings.Warnings.begin(),
                                settings.Warnings.end());
    return preferences;
}

EmulePreferences PreferencesOf(const fs::path& emuleDir, const EmuleSettingsFile& settings) {
    EmulePreferences preferences;
    preferences.SettingsFile = settings.Path;
    const IniContent& ini = settings.Content;
    preferences.Nick = ini.ReadString(kSection, QStringLiteral("Nick"), kDefaultNick);
    bool isNumber = false;
    const long long interval =
        ini.ReadString(kSection, QStringLiteral("OnlineSignatureUpdate"), QString())
            .trimmed()
            .toLongLong(&isNumber);
    // A missing, non-numeric, zero or negative value leaves the default of 5 seconds; "10" gives
    // 10.
    if (isNumber && interval > 0) {
        preferences.SignatureInterval = interval;
    }

    // The file name alone decides how path bytes are decoded, because the two programs store
    // non-ASCII paths differently.
    const auto toPathBytes =
        IsAmuleConf(preferences.SettingsFile) ? UnmapAmulePathBytes : EmulePathBytes;
    // A blank value gives the default folder below the eMule directory or, when unset is null,
    // neither a path nor a problem, which the loop below passes over in silence.
    const auto directory = [&](const std::string& value, const char* unset) -> ResolvedPath {
        const std::string trimmed = Trim(value);
        if (trimmed.empty()) {
            return {unset ? std::optional<fs::path>(emuleDir / unset) : std::nullopt, {}};
        }
        return ResolveDirectory(emuleDir, toPathBytes(trimmed));
    };

    // The reason for an unresolved drive is not kept here. The path becomes empty, and
    // CompletedFile answers nothing for an empty directory.
    preferences.IncomingDir =
        directory(ini.ReadBytes(kSection, QStringLiteral("IncomingDir"), ""), "Incoming")
            .path.value_or(fs::path());

    // TempDir has to stay at index 0, the only one that falls back to "Temp". With TempDir blank
    // and TempDirs "/a|/b", the result is the eMule directory's Temp, then /a, then /b.
    std::vector<std::string> values{ini.ReadBytes(kSection, QStringLiteral("TempDir"), "")};
    for (const std::string& more :
         SplitAtBar(ini.ReadBytes(kSection, QStringLiteral("TempDirs"), ""))) {
        values.push_back(more);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ResolvedPath dir = directory(values[i], i == 0 ? "Temp" : nullptr);
        if (!dir.path) {
            if (!dir.problem.isEmpty()) {
                preferences.Warnings.push_back(
                    TempDirWarning(ShownPath(PathFromUtf8(toPathBytes(Trim(values[i])))),
                                   LoadQText(texts::DirNotFound).arg(dir.problem)));
            }
            continue;
        }
        // A linear search keeps the order of the settings. It compares resolved paths, so "/a" and
        // "/a/" count as one directory.
        if (std::find(preferences.TempDirs.begin(), preferences.TempDirs.end(), *dir.path) ==
            preferences.TempDirs.end()) {
            preferences.TempDirs.push_back(*dir.path);
        }
    }
    // Directories that could not be resolved were reported above and are not in TempDirs, so none
    // of them is reported twice.
    for (const QString& warning : TempDirWarnings(preferences.TempDirs)) {
        preferences.Warnings.push_back(warning);
    }
    return preferences;
}

std::vector<QString> TempDirWarnings(const std::vector<fs::path>& tempDirs) {
    std::vector<QString> warnings;
    for (const fs::path& dir : tempDirs) {
        if (const auto problem = TempDirProblem(dir)) {
            warnings.push_back(TempDirWarning(ShownPath(dir), *problem));
        }
    }
    return warnings;
}

bool OnlineSignatureIsOn(const EmuleSettingsFile& settings) {
    // A missing key reads as an empty text, which counts as off.
    return ReadsAsOn(settings.Content.ReadString(kSection, QStringLiteral("OnlineSignature"), ""));
}

std::optional<QString> SwitchOnlineSignatureOn(EmuleSettingsFile& settings) {
    const auto stillOff = [&](const QString& reason) {
        return LoadQText(texts::OnlineSigNotSwitchedOn).arg(ShownPath(settings.Path), reason);
    };
    // eMule saves its whole settings whenever it likes: a save between the read and the write
    // is read again and the write made against it, once.
    for (int attempt = 0;; ++attempt) {
        // On the second pass this also ends the work when the save that got in between already has
        // the signature on.
        if (!settings.Found || OnlineSignatureIsOn(settings)) {
            return std::nullopt;  // nothing to write into: the reading said why
        }
        std::string after;
        try {
            after = ApplyIniWrites(settings.Content.Bytes(), QStringLiteral("emule"),
                                   {{QStringLiteral("OnlineSignature"), QStringLiteral("1")}});
        } catch (const IniWriteError& refused) {
            return stillOff(QString::fromStdString(refused.what()));
        }
        // The stamp and the bytes of the reading go along with the new text, so that a file
        // changed since then is answered with Changed.
        const InPlaceWrite write =
            WriteInPlace(settings.Path, settings.Stamp, settings.Content.Bytes(), after);
        switch (write.outcome) {
            case InPlaceWrite::Outcome::Written:
                // Content is replaced only once the write has succeeded; the refusals below leave
                // it as last read.
                settings.Content = IniContent::FromBytes(std::move(after));
                return std::nullopt;
            case InPlaceWrite::Outcome::ReadOnly:
                return stillOff(LoadQText(texts::FileIsReadOnly));
            case InPlaceWrite::Outcome::Failed:
                return stillOff(SystemWords(write.error));
            case InPlaceWrite::Outcome::Changed:
                // Leaves only the switch and goes on to the retry below.
                break;
        }
        // Attempt 0 reads the file again and attempt 1 gives up, so there are at most two writes
        // and the loop cannot chase a program that keeps saving.
        if (attempt > 0) {
            return stillOff(LoadQText(texts::SettingsSavedMeanwhile));
        }
        SharedFileRead again = ReadSharedFile(settings.Path, kMaxSettingsFileBytes);
        if (again.outcome != SharedFileRead::Outcome::Read) {
            return stillOff(LoadQText(texts::SettingsSavedMeanwhile));
        }
        // Stamp and content are replaced together, because the next write is checked against both
        // and they must come from the same reading.
        settings.Stamp = again.stamp;
        settings.Content = IniContent::FromBytes(std::move(again.bytes));
    }
}
