#include "emule/EmulePreferences.h"

#include <algorithm>

#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

const QString kSection = QStringLiteral("eMule");
const QString kDefaultNick = QStringLiteral("eMule User");

bool IsAmuleConf(const std::filesystem::path& settingsFile) {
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

// aMule stores each byte of a path as one character (Latin-1) and writes that as UTF-8;
// undoing it gives the file-system bytes back.
std::string UnmapAmulePathBytes(const std::string& value) {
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
    if (IsValidUtf8(value)) {
        return value;
    }
    return DecodeCp1252(value).toUtf8().toStdString();
}

std::filesystem::path TempDirPath(const std::filesystem::path& emuleDir, std::string bytes) {
    // eMule writes directories with or without their trailing backslash.
    while (bytes.size() > 1 && (bytes.back() == '\\' || bytes.back() == '/')) {
        bytes.pop_back();
    }
    const std::filesystem::path path(bytes);
    return path.is_relative() ? emuleDir / path : path;
}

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

}  // namespace

std::filesystem::path LocateSettingsFile(const std::filesystem::path& emuleDir) {
    const std::filesystem::path candidates[] = {
        emuleDir / "preferences.ini",
        emuleDir / "config" / "preferences.ini",
        emuleDir / "amule.conf",
    };
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return candidates[0];
}

EmulePreferences ReadEmulePreferences(const std::filesystem::path& emuleDir) {
    EmulePreferences preferences;
    preferences.SettingsFile = LocateSettingsFile(emuleDir);
    const IniContent ini = IniFile(preferences.SettingsFile).Read();
    preferences.Nick = ini.ReadString(kSection, QStringLiteral("Nick"), kDefaultNick);

    const auto toPathBytes =
        IsAmuleConf(preferences.SettingsFile) ? UnmapAmulePathBytes : EmulePathBytes;
    std::vector<std::string> values{ini.ReadBytes(kSection, QStringLiteral("TempDir"), "")};
    for (const std::string& more :
         SplitAtBar(ini.ReadBytes(kSection, QStringLiteral("TempDirs"), ""))) {
        values.push_back(more);
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string value = Trim(values[i]);
        if (value.empty()) {
            if (i == 0) {
                preferences.TempDirs.push_back(emuleDir / "Temp");
            }
            continue;
        }
        const std::filesystem::path dir = TempDirPath(emuleDir, toPathBytes(value));
        if (std::find(preferences.TempDirs.begin(), preferences.TempDirs.end(), dir) ==
            preferences.TempDirs.end()) {
            preferences.TempDirs.push_back(dir);
        }
    }
    return preferences;
}

void WriteOnlineSignatureOn(const std::filesystem::path& settingsFile) {
    IniFile(settingsFile)
        .WriteString(QStringLiteral("emule"), QStringLiteral("OnlineSignature"),
                     QStringLiteral("1"));
}
