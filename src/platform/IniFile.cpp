#include "platform/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <optional>
#include <vector>

#include "platform/TextCodec.h"

namespace {

constexpr qsizetype kMaxValueLength = 2047;

enum class Encoding { Bytes, Utf8Bom, Utf16Le };

// The file split into lines without losing a byte: each line keeps its own line end, so that
// joining them again gives the file back exactly. CharT is char for 8-bit and UTF-8 files and
// char16_t for UTF-16LE files.
template <typename CharT>
struct Document {
    using Str = std::basic_string<CharT>;
    struct Line {
        Str text;
        Str eol;
    };
    Encoding encoding = Encoding::Bytes;
    Str bom;
    std::vector<Line> lines;

    static Str Ascii(const char* text) {
        Str result;
        for (; *text != '\0'; ++text) {
            result.push_back(static_cast<CharT>(*text));
        }
        return result;
    }

    void Split(const Str& content) {
        std::size_t start = 0;
        while (start < content.size()) {
            const std::size_t newline = content.find(static_cast<CharT>('\n'), start);
            if (newline == Str::npos) {
                lines.push_back({content.substr(start), Str()});
                break;
            }
            std::size_t end = newline;
            if (end > start && content[end - 1] == static_cast<CharT>('\r')) {
                --end;
            }
            lines.push_back(
                {content.substr(start, end - start), content.substr(end, newline + 1 - end)});
            start = newline + 1;
        }
    }

    Str Join() const {
        Str result = bom;
        for (const Line& line : lines) {
            result += line.text;
            result += line.eol;
        }
        return result;
    }

    // The line end new lines get: the file's own style, LF for a new file.
    Str LineEnd() const {
        for (const Line& line : lines) {
            if (!line.eol.empty()) {
                return line.eol;
            }
        }
        return Ascii("\n");
    }

    QString Decode(const Str& units) const {
        if constexpr (std::is_same_v<CharT, char16_t>) {
            return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        } else if (encoding == Encoding::Utf8Bom) {
            return QString::fromUtf8(units.data(), static_cast<qsizetype>(units.size()));
        } else {
            return DecodeUtf8OrCp1252(units);
        }
    }

    Str Encode(const QString& text) const {
        if constexpr (std::is_same_v<CharT, char16_t>) {
            return Str(reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<std::size_t>(text.size()));
        } else {
            return ToStdString(text.toUtf8());
        }
    }

    static bool IsBlank(CharT c) {
        return c == static_cast<CharT>(' ') || c == static_cast<CharT>('\t');
    }

    static Str Trim(const Str& text) {
        std::size_t begin = 0;
        std::size_t end = text.size();
        while (begin < end && IsBlank(text[begin])) {
            ++begin;
        }
        while (end > begin && IsBlank(text[end - 1])) {
            --end;
        }
        return text.substr(begin, end - begin);
    }

    // The section name when the line is a section header.
    std::optional<QString> SectionName(const Line& line) const {
        const Str trimmed = Trim(line.text);
        if (trimmed.empty() || trimmed.front() != static_cast<CharT>('[')) {
            return std::nullopt;
        }
        const std::size_t close = trimmed.find(static_cast<CharT>(']'));
        if (close == Str::npos) {
            return std::nullopt;
        }
        return Decode(Trim(trimmed.substr(1, close - 1)));
    }

    // Lines [first, last) of the first section of that name; nullopt when there is none.
    std::optional<std::pair<std::size_t, std::size_t>> FindSection(const QString& section) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto name = SectionName(lines[i]);
            if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
                std::size_t end = i + 1;
                while (end < lines.size() && !SectionName(lines[end])) {
                    ++end;
                }
                return std::make_pair(i + 1, end);
            }
        }
        return std::nullopt;
    }

    // Index of the "=" of the first line of the range whose key matches.
    std::optional<std::pair<std::size_t, std::size_t>> FindKey(
        std::pair<std::size_t, std::size_t> range, const QString& key) const {
        for (std::size_t i = range.first; i < range.second; ++i) {
            const Str& text = lines[i].text;
            const std::size_t equals = text.find(static_cast<CharT>('='));
            if (equals == Str::npos) {
                continue;
            }
            if (Decode(Trim(text.substr(0, equals))).compare(key, Qt::CaseInsensitive) == 0) {
                return std::make_pair(i, equals);
            }
        }
        return std::nullopt;
    }

    std::optional<Str> RawValue(const QString& section, const QString& key) const {
        const auto range = FindSection(section);
        if (!range) {
            return std::nullopt;
        }
        const auto found = FindKey(*range, key);
        if (!found) {
            return std::nullopt;
        }
        Str value = Trim(lines[found->first].text.substr(found->second + 1));
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == static_cast<CharT>('"') ||
             value.front() == static_cast<CharT>('\''))) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }

    void Write(const QString& section, const QString& key, const QString& value) {
        const Str newLine = Encode(key) + Ascii("=") + Encode(value);
        const auto range = FindSection(section);
        if (!range) {
            AppendSection(section, newLine);
            return;
        }
        if (const auto found = FindKey(*range, key)) {
            Str& text = lines[found->first].text;
            std::size_t valueStart = found->second + 1;
            while (valueStart < text.size() && IsBlank(text[valueStart])) {
                ++valueStart;
            }
            text = text.substr(0, valueStart) + Encode(value);
            return;
        }
        // After the section's last non-empty line, so a blank line before the next section stays.
        std::size_t insertAfter = range->first - 1;
        for (std::size_t i = range->first; i < range->second; ++i) {
            if (!Trim(lines[i].text).empty()) {
                insertAfter = i;
            }
        }
        InsertLine(insertAfter + 1, newLine);
    }

    void InsertLine(std::size_t at, const Str& text) {
        const Str eol = LineEnd();
        if (at > 0 && lines[at - 1].eol.empty()) {
            lines[at - 1].eol = eol;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{text, eol});
    }

    void AppendSection(const QString& section, const Str& keyLine) {
        InsertLine(lines.size(), Ascii("[") + Encode(section) + Ascii("]"));
        InsertLine(lines.size(), keyLine);
    }
};

struct RawFile {
    bool exists = false;
    bool readable = false;
    std::string bytes;
};

RawFile Load(const std::filesystem::path& path) {
    RawFile raw;
    QFile file(QString::fromStdString(path.string()));
    raw.exists = file.exists();
    if (raw.exists && file.open(QIODevice::ReadOnly)) {
        raw.readable = true;
        raw.bytes = ToStdString(file.readAll());
    }
    return raw;
}

Encoding Detect(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        return Encoding::Utf16Le;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return Encoding::Utf8Bom;
    }
    return Encoding::Bytes;
}

Document<char> ParseBytes(const std::string& bytes, Encoding encoding) {
    Document<char> document;
    document.encoding = encoding;
    const std::size_t bomLength = encoding == Encoding::Utf8Bom ? 3 : 0;
    document.bom = bytes.substr(0, bomLength);
    document.Split(bytes.substr(bomLength));
    return document;
}

Document<char16_t> ParseUtf16(const std::string& bytes) {
    Document<char16_t> document;
    document.encoding = Encoding::Utf16Le;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    document.bom = units.substr(0, 1);
    // An odd trailing byte cannot be a UTF-16 unit; ToBytes puts it back unchanged.
    document.Split(units.substr(1));
    return document;
}

std::string ToBytes(const std::u16string& units, const std::string& original) {
    std::string bytes;
    bytes.reserve(units.size() * 2 + 1);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (original.size() % 2 != 0) {
        bytes.push_back(original.back());
    }
    return bytes;
}

[[noreturn]] void FailWrite(const std::filesystem::path& path, const QString& reason) {
    throw IniWriteError("Unable to write to " + path.string() + ": " + reason.toStdString());
}

void SaveAtomically(const std::filesystem::path& path, const std::string& bytes) {
    const QString name = QString::fromStdString(path.string());
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        FailWrite(path, file.errorString());
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        FailWrite(path, file.errorString());
    }
    if (!file.commit()) {
        FailWrite(path, file.errorString());
    }
}

// A file whose write bits are all clear is read-only for us even when the process could
// override that (as root): the user marked it so.
bool IsReadOnly(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    constexpr auto kWriteBits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (status.permissions() & kWriteBits) == fs::perms::none;
}

template <typename Visitor>
auto WithDocument(const std::string& bytes, Visitor&& visit) {
    const Encoding encoding = Detect(bytes);
    if (encoding == Encoding::Utf16Le) {
        return visit(ParseUtf16(bytes));
    }
    return visit(ParseBytes(bytes, encoding));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

IniContent IniFile::Read() const {
    RawFile raw = Load(path_);
    IniContent content;
    content.readable_ = raw.readable;
    content.bytes_ = std::move(raw.bytes);
    return content;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    return Read().ReadString(section, key, defaultValue);
}

std::string IniFile::ReadBytes(const QString& section, const QString& key,
                               const std::string& defaultValue) const {
    return Read().ReadBytes(section, key, defaultValue);
}

QString IniContent::ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    if (!readable_) {
        return defaultValue;
    }
    return WithDocument(bytes_, [&](const auto& document) {
        const auto value = document.RawValue(section, key);
        return value ? document.Decode(*value).left(kMaxValueLength) : defaultValue;
    });
}

std::string IniContent::ReadBytes(const QString& section, const QString& key,
                                  const std::string& defaultValue) const {
    if (!readable_) {
        return defaultValue;
    }
    return WithDocument(bytes_, [&](const auto& document) -> std::string {
        const auto value = document.RawValue(section, key);
        if (!value) {
            return defaultValue;
        }
        if constexpr (std::is_same_v<typename std::decay_t<decltype(*value)>, std::string>) {
            return value->substr(0, kMaxValueLength);
        } else {
            return ToStdString(document.Decode(*value).left(kMaxValueLength).toUtf8());
        }
    });
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(const QString& section,
                           const std::vector<std::pair<QString, QString>>& values) {
    for (const auto& [key, value] : values) {
        if (value.contains('\r') || value.contains('\n') || key.contains('\n') ||
            section.contains('\n')) {
            // A line break would add lines of its own to the file.
            FailWrite(path_, "the value holds a line break");
        }
    }
    const RawFile raw = Load(path_);
    if (raw.exists && !raw.readable) {
        // Rewriting a file we could not read would lose its content.
        FailWrite(path_, "the file cannot be read");
    }
    if (IsReadOnly(path_)) {
        FailWrite(path_, "the file is read-only");
    }
    const std::string updated = WithDocument(raw.bytes, [&](auto document) -> std::string {
        for (const auto& [key, value] : values) {
            document.Write(section, key, value);
        }
        if constexpr (std::is_same_v<decltype(document), Document<char16_t>>) {
            return ToBytes(document.Join(), raw.bytes);
        } else {
            return document.Join();
        }
    });
    SaveAtomically(path_, updated);
}
