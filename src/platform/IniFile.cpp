#include "platform/IniFile.h"

#include <QSaveFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/FileStatus.h"
#include "platform/TextCodec.h"

namespace {

constexpr qsizetype kMaxValueLength = 2047;

// A plain 8-bit file (no BOM) holds values in either encoding, decoded one by one.
enum class Encoding { Bytes, Utf8Bom, Utf16Le };
enum class EightBit { Utf8, Cp1252 };

struct IniWrite {
    const QString& section;
    const QString& key;
    const QString& value;
};

[[noreturn]] void RefuseWrite(const IniWrite& write, const QString& reason) {
    throw IniWriteError(QStringLiteral("key \"%1\" of section [%2]: %3")
                            .arg(write.key, write.section, reason)
                            .toStdString());
}

bool IsBlankChar(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool HasBlankEnds(const QString& text) {
    return !text.isEmpty() && (IsBlankChar(text.front()) || IsBlankChar(text.back()));
}

bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool IsQuoted(const QString& text) {
    return text.size() >= 2 && text.front() == text.back() &&
           (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\''));
}

struct Rule {
    bool applies;
    const char* reason;
};

// Writes that the reader would read as something else (another key, a section header, a
// trimmed, unquoted or cut value) or that would add lines of their own.
void RefuseUnreadableSection(const QString& section) {
    const Rule rules[] = {
        {section.isEmpty(), "the section name is empty"},
        {HasBlankEnds(section), "the section name has blanks at its ends"},
        {section.contains(QLatin1Char(']')), "the section name holds \"]\""},
        {HasLineBreak(section), "the section name holds a line break"},
    };
    for (const Rule& rule : rules) {
        if (rule.applies) {
            throw IniWriteError(QStringLiteral("section \"%1\": %2")
                                    .arg(section, QLatin1String(rule.reason))
                                    .toStdString());
        }
    }
}

void RefuseUnreadable(const IniWrite& write) {
    const Rule rules[] = {
        {write.key.isEmpty(), "the key name is empty"},
        {HasBlankEnds(write.key), "the key name has blanks at its ends"},
        {write.key.contains(QLatin1Char('=')), "the key name holds \"=\""},
        {write.key.startsWith(QLatin1Char('[')), "the key name starts with \"[\""},
        {HasLineBreak(write.key), "the key name holds a line break"},
        {HasBlankEnds(write.value), "the value has blanks at its ends"},
        {IsQuoted(write.value), "the value is enclosed in quotes"},
        {write.value.size() > kMaxValueLength, "the value is longer than 2047 characters"},
        {HasLineBreak(write.value), "the value holds a line break"},
    };
    for (const Rule& rule : rules) {
        if (rule.applies) {
            RefuseWrite(write, QLatin1String(rule.reason));
        }
    }
}

// Windows-1252 as DecodeCp1252 reads it, backwards; nothing for a character it lacks.
std::optional<std::string> EncodeCp1252(const QString& text) {
    static const std::array<char16_t, 128> kHigh = [] {
        std::array<char16_t, 128> high{};
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const char c = static_cast<char>(byte);
            high[static_cast<std::size_t>(byte - 0x80)] =
                DecodeCp1252(std::string_view(&c, 1)).front().unicode();
        }
        return high;
    }();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            bytes.push_back(static_cast<char>(c.unicode()));
            continue;
        }
        const auto found = std::find(kHigh.begin(), kHigh.end(), c.unicode());
        if (found == kHigh.end()) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(0x80 + (found - kHigh.begin())));
    }
    return bytes;
}

// The file split into lines without losing a byte: each line keeps its own line end, so that
// joining them again gives the file back exactly. CharT is char for 8-bit and UTF-8 files and
// char16_t for UTF-16LE files.
//
// Lines are views of the file's text (a settings file may be megabytes, of a hundred thousand
// lines that a copy each would triple); only what a write makes is held by the document.
template <typename CharT>
struct Document {
    using Str = std::basic_string<CharT>;
    using View = std::basic_string_view<CharT>;
    struct Line {
        View text;
        View eol;
    };
    Document() = default;
    Document(Document&&) noexcept = default;
    Document(const Document&) = delete;  // the views would still point into the original's
    Document& operator=(const Document&) = delete;

    Encoding encoding = Encoding::Bytes;
    EightBit eightBit = EightBit::Utf8;
    Str bom;
    std::vector<Line> lines;
    // The decoded text of a UTF-16 file, which the lines view; an 8-bit file's lines view the
    // caller's bytes.
    std::unique_ptr<Str> decoded;
    // What writes made: a deque, so that texts already viewed stay where they are.
    std::deque<Str> made;
    // The text after the byte order mark, which the lines cut up.
    View body;

    View Keep(Str text) {
        made.push_back(std::move(text));
        return made.back();
    }

    static Str Ascii(const char* text) {
        Str result;
        for (; *text != '\0'; ++text) {
            result.push_back(static_cast<CharT>(*text));
        }
        return result;
    }

    void Split(View content) {
        // Counted first: a vector grown by doubling would hold up to three times the lines.
        lines.reserve(static_cast<std::size_t>(
                          std::count(content.begin(), content.end(), static_cast<CharT>('\n'))) +
                      1);
        std::size_t start = 0;
        while (start < content.size()) {
            const std::size_t newline = content.find(static_cast<CharT>('\n'), start);
            if (newline == View::npos) {
                lines.push_back({content.substr(start), View()});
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
        std::size_t size = bom.size();
        for (const Line& line : lines) {
            size += line.text.size() + line.eol.size();
        }
        Str result;
        result.reserve(size);
        result += bom;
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
                return Str(line.eol);
            }
        }
        return Ascii("\n");
    }

    QString Decode(View units) const {
        if constexpr (std::is_same_v<CharT, char16_t>) {
            return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
        } else if (encoding == Encoding::Utf8Bom) {
            return QString::fromUtf8(units.data(), static_cast<qsizetype>(units.size()));
        } else {
            return DecodeUtf8OrCp1252(units);
        }
    }

    // The text in the file's encoding; nothing when that encoding cannot hold it so that it
    // reads back as the same text.
    std::optional<Str> Encode(const QString& text) const {
        std::optional<Str> units;
        if constexpr (std::is_same_v<CharT, char16_t>) {
            units = Str(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
        } else if (encoding == Encoding::Bytes && eightBit == EightBit::Cp1252) {
            units = EncodeCp1252(text);
        } else {
            units = ToStdString(text.toUtf8());
        }
        if (!units || Decode(*units) != text) {
            return std::nullopt;
        }
        return units;
    }

    Str EncodeOrRefuse(const IniWrite& write, const QString& text, const char* what) const {
        if (auto units = Encode(text)) {
            return *units;
        }
        RefuseWrite(write, QStringLiteral("the file's encoding (%1) cannot hold the %2")
                               .arg(EncodingName(), QLatin1String(what)));
    }

    QString EncodingName() const {
        if (encoding == Encoding::Utf16Le) {
            return QStringLiteral("UTF-16LE");
        }
        if (encoding == Encoding::Bytes && eightBit == EightBit::Cp1252) {
            return QStringLiteral("Windows-1252");
        }
        return QStringLiteral("UTF-8");
    }

    static bool IsBlank(CharT c) {
        return c == static_cast<CharT>(' ') || c == static_cast<CharT>('\t');
    }

    static View Trim(View text) {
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
    std::optional<QString> SectionName(View text) const {
        const View trimmed = Trim(text);
        if (trimmed.empty() || trimmed.front() != static_cast<CharT>('[')) {
            return std::nullopt;
        }
        const std::size_t close = trimmed.find(static_cast<CharT>(']'));
        if (close == View::npos) {
            return std::nullopt;
        }
        return Decode(Trim(trimmed.substr(1, close - 1)));
    }

    // Lines [first, last) of the first section of that name; nullopt when there is none.
    std::optional<std::pair<std::size_t, std::size_t>> FindSection(const QString& section) const {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto name = SectionName(lines[i].text);
            if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
                std::size_t end = i + 1;
                while (end < lines.size() && !SectionName(lines[end].text)) {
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
            if (const auto equals = KeyEquals(lines[i].text, key)) {
                return std::make_pair(i, *equals);
            }
        }
        return std::nullopt;
    }

    // Index of the line's "=" when its key is |key|.
    std::optional<std::size_t> KeyEquals(View text, const QString& key) const {
        const std::size_t equals = text.find(static_cast<CharT>('='));
        if (equals == View::npos ||
            Decode(Trim(text.substr(0, equals))).compare(key, Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
        return equals;
    }

    // A key line's value as the reader sees it: trimmed, one pair of enclosing quotes removed.
    static View ValueOf(View text, std::size_t equals) {
        View value = Trim(text.substr(equals + 1));
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == static_cast<CharT>('"') ||
             value.front() == static_cast<CharT>('\''))) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }

    // The value FindSection and FindKey would find, scanned from the text itself: a read
    // needs no lines kept.
    std::optional<View> RawValue(const QString& section, const QString& key) const {
        bool inSection = false;
        for (std::size_t start = 0; start < body.size();) {
            const std::size_t newline = body.find(static_cast<CharT>('\n'), start);
            View text = body.substr(start, newline == View::npos ? View::npos : newline - start);
            if (newline != View::npos && !text.empty() && text.back() == static_cast<CharT>('\r')) {
                text.remove_suffix(1);  // as Split cuts it
            }
            if (const auto name = SectionName(text)) {
                if (inSection) {
                    return std::nullopt;  // only the first section of that name counts
                }
                inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            } else if (inSection) {
                if (const auto equals = KeyEquals(text, key)) {
                    return ValueOf(text, *equals);
                }
            }
            if (newline == View::npos) {
                break;
            }
            start = newline + 1;
        }
        return std::nullopt;
    }

    // Every line of the key in the first section of that name, so that no later duplicate
    // takes its place on reading.
    void Remove(const QString& section, const QString& key) {
        const auto range = FindSection(section);
        if (!range) {
            return;
        }
        std::size_t end = range->second;
        while (const auto found = FindKey({range->first, end}, key)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(found->first));
            --end;
        }
    }

    // The write has passed RefuseUnreadable; what remains is whether the encoding holds it.
    void Write(const IniWrite& write) {
        const Str value = EncodeOrRefuse(write, write.value, "value");
        const auto range = FindSection(write.section);
        if (!range) {
            AppendSection(write, value);
            return;
        }
        if (const auto found = FindKey(*range, write.key)) {
            Line& line = lines[found->first];
            if (Decode(ValueOf(line.text, found->second)) == write.value) {
                return;  // it already reads so: not one byte changes
            }
            std::size_t valueStart = found->second + 1;
            while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) {
                ++valueStart;
            }
            line.text = Keep(Str(line.text.substr(0, valueStart)) + value);
            return;
        }
        // After the section's last non-empty line, so a blank line before the next section stays.
        std::size_t insertAfter = range->first - 1;
        for (std::size_t i = range->first; i < range->second; ++i) {
            if (!Trim(lines[i].text).empty()) {
                insertAfter = i;
            }
        }
        InsertLine(insertAfter + 1, KeyLine(write, value));
    }

    Str KeyLine(const IniWrite& write, const Str& value) const {
        return EncodeOrRefuse(write, write.key, "key name") + Ascii("=") + value;
    }

    void InsertLine(std::size_t at, const Str& text) {
        const View eol = Keep(LineEnd());
        if (at > 0 && lines[at - 1].eol.empty()) {
            // A last line ending in a lone CR would lose it to a bare LF (CR LF is one line
            // end), and its value would read differently.
            const View previous = lines[at - 1].text;
            const bool endsInCr = !previous.empty() && previous.back() == static_cast<CharT>('\r');
            lines[at - 1].eol = endsInCr ? Keep(Ascii("\r\n")) : eol;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{Keep(text), eol});
    }

    void AppendSection(const IniWrite& write, const Str& value) {
        const Str name = EncodeOrRefuse(write, write.section, "section name");
        const Str keyLine = KeyLine(write, value);
        InsertLine(lines.size(), Ascii("[") + name + Ascii("]"));
        InsertLine(lines.size(), keyLine);
    }
};

struct RawFile {
    bool exists = false;
    bool readable = false;
    std::string bytes;
};

// Read with the system's own calls: every program reads config.ini at start, and Qt's file
// engine would be paged in for that one small read (and stay resident while it waits).
RawFile Load(const std::filesystem::path& path) {
    RawFile raw;
    const std::optional<FileStatus> status = StatusOf(path);
    raw.exists = status.has_value();
    if (!raw.exists || status->directory) {
        return raw;
    }
    FileHandle file(path);
    std::string bytes;
    if (!file.Measure() || !file.ReadAll(bytes, kNoReadLimit)) {
        return raw;
    }
    raw.readable = true;
    raw.bytes = std::move(bytes);
    return raw;
}

Encoding Detect(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        return Encoding::Utf16Le;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return Encoding::Utf8Bom;
    }
    return Encoding::Bytes;
}

// What a document is made for: reading values needs no lines (nor the choice of encoding for
// values to write).
enum class Purpose { Reading, Writing };

// The document views |bytes|, which must outlive it.
Document<char> ParseBytes(std::string_view bytes, Encoding encoding, Purpose purpose) {
    Document<char> document;
    document.encoding = encoding;
    const std::size_t bomLength = encoding == Encoding::Utf8Bom ? 3 : 0;
    document.bom = std::string(bytes.substr(0, bomLength));
    document.body = bytes.substr(bomLength);
    if (purpose == Purpose::Reading) {
        return document;
    }
    document.Split(document.body);
    // Only bytes that cannot be UTF-8 show an ANSI file; a pure ASCII file takes UTF-8, which
    // always reads back as written (an ANSI byte sequence may happen to be valid UTF-8).
    if (encoding == Encoding::Bytes && !IsValidUtf8(bytes)) {
        document.eightBit = EightBit::Cp1252;
    }
    return document;
}

Document<char16_t> ParseUtf16(std::string_view bytes, Purpose purpose) {
    Document<char16_t> document;
    document.encoding = Encoding::Utf16Le;
    document.decoded = std::make_unique<std::u16string>();
    std::u16string& units = *document.decoded;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    document.bom = units.substr(0, 1);
    // An odd trailing byte cannot be a UTF-16 unit; ToBytes puts it back unchanged.
    document.body = std::u16string_view(units).substr(std::min<std::size_t>(1, units.size()));
    if (purpose == Purpose::Writing) {
        document.Split(document.body);
    }
    return document;
}

std::string ToBytes(const std::u16string& units, std::string_view original) {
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

[[noreturn]] void FailWrite(const std::filesystem::path& path, const QString& reason,
                            IniWriteError::Kind kind = IniWriteError::Kind::SaveFailed) {
    throw IniWriteError("Unable to write to " + path.string() + ": " + reason.toStdString(), kind,
                        path, reason);
}

void SaveAtomically(const std::filesystem::path& path, const std::string& bytes) {
    const QString name = PathToQString(path);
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
auto WithDocument(std::string_view bytes, Visitor&& visit, Purpose purpose = Purpose::Writing) {
    const Encoding encoding = Detect(bytes);
    if (encoding == Encoding::Utf16Le) {
        return visit(ParseUtf16(bytes, purpose));
    }
    return visit(ParseBytes(bytes, encoding, purpose));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

IniContent IniContent::FromBytes(std::string bytes) {
    IniContent content;
    content.readable_ = true;
    content.bytes_ = std::move(bytes);
    return content;
}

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
    return WithDocument(
        bytes_,
        [&](const auto& document) {
            const auto value = document.RawValue(section, key);
            return value ? document.Decode(*value).left(kMaxValueLength) : defaultValue;
        },
        Purpose::Reading);
}

std::string IniContent::ReadBytes(const QString& section, const QString& key,
                                  const std::string& defaultValue) const {
    if (!readable_) {
        return defaultValue;
    }
    return WithDocument(
        bytes_,
        [&](const auto& document) -> std::string {
            const auto value = document.RawValue(section, key);
            if (!value) {
                return defaultValue;
            }
            if constexpr (std::is_same_v<typename std::decay_t<decltype(*value)>,
                                         std::string_view>) {
                return std::string(value->substr(0, kMaxValueLength));
            } else {
                return ToStdString(document.Decode(*value).left(kMaxValueLength).toUtf8());
            }
        },
        Purpose::Reading);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(const QString& section, const IniValues& values) {
    Rewrite([&](const std::string& bytes) { return ApplyIniWrites(bytes, section, values); });
}

void IniFile::RemoveKey(const QString& section, const QString& key) {
    Rewrite([&](const std::string& bytes) {
        return WithDocument(bytes, [&](auto document) -> std::string {
            document.Remove(section, key);
            if constexpr (std::is_same_v<decltype(document), Document<char16_t>>) {
                return ToBytes(document.Join(), bytes);
            } else {
                return document.Join();
            }
        });
    });
}

void IniFile::Rewrite(const std::function<std::string(const std::string&)>& change) {
    const RawFile raw = Load(path_);
    if (raw.exists && !raw.readable) {
        // Rewriting a file we could not read would lose its content.
        FailWrite(path_, "the file cannot be read", IniWriteError::Kind::Unreadable);
    }
    std::string updated;
    try {
        updated = change(raw.bytes);
    } catch (const IniWriteError& refused) {
        FailWrite(path_, QString::fromStdString(refused.what()), IniWriteError::Kind::Refused);
    }
    if (!raw.exists && updated.empty()) {
        return;  // nothing to remove from a file that does not exist
    }
    if (raw.exists && updated == raw.bytes) {
        // Other programs save the same file (eMule its whole settings): a rewrite that
        // changes nothing could only race them.
        return;
    }
    if (IsReadOnly(path_)) {
        FailWrite(path_, "the file is read-only", IniWriteError::Kind::ReadOnly);
    }
    SaveAtomically(path_, updated);
}

std::string ApplyIniWrites(std::string_view bytes, const QString& section,
                           const IniValues& values) {
    RefuseUnreadableSection(section);
    for (const auto& [key, value] : values) {
        RefuseUnreadable(IniWrite{section, key, value});
    }
    const std::string_view original = bytes;
    return WithDocument(original, [&](auto document) -> std::string {
        for (const auto& [key, value] : values) {
            document.Write(IniWrite{section, key, value});
        }
        if constexpr (std::is_same_v<decltype(document), Document<char16_t>>) {
            return ToBytes(document.Join(), original);
        } else {
            return document.Join();
        }
    });
}
