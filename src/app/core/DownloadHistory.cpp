#include "app/core/DownloadHistory.h"
#include "platform/AtomicFile.h"
#include "platform/NativePath.h"
#include "platform/UserFolders.h"
#include "texts/InterfaceTexts.h"

#include <QFile>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr int kFormatVersion = 1;
constexpr int kMaxDepth = 64;

QString PathText(const std::filesystem::path& file) {
    return PathToQString(file);
}

// 64-bit counts are kept as decimal text: JSON numbers are doubles and lose bytes past 2^53.
std::optional<std::uint64_t> Count(const std::optional<std::string_view>& text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::uint64_t count = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
    if (error != std::errc() || end != text->data() + text->size()) {
        return std::nullopt;
    }
    return count;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The first quote, backslash or control byte of |text| from |at| on (its end when none),
// eight bytes at a time while none of them is one; a byte above 0x7F is part of a UTF-8
// sequence and stands for itself.
std::size_t FirstJsonSpecial(std::string_view text, std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto zeroByte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    while (text.size() - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        // A byte below 0x20 has no bit of 0xE0; bytes of 0x80 and above never count.
        const std::uint64_t quote = zeroByte(word ^ (kOnes * '"'));
        const std::uint64_t backslash = zeroByte(word ^ (kOnes * '\\'));
        const std::uint64_t control = zeroByte(word & (kOnes * 0xE0));
        if ((quote | backslash | control) != 0) {
            break;
        }
        at += 8;
    }
    while (at < text.size() && text[at] != '"' && text[at] != '\\' &&
           static_cast<unsigned char>(text[at]) >= 0x20) {
        ++at;
    }
    return at;
}

// The history file read straight into what the report needs. A general JSON document
// object would cost the report more than all its part.met files: one entry per download,
// thousands of them, each built as objects and then taken apart again.
class HistoryReader {
  public:
    explicit HistoryReader(std::string_view text) : text_(text) {}

    // Fills history; an empty answer, else why the file cannot be used.
    std::optional<QString> Read(statusreport::ReportHistory& history) {
        std::optional<double> version;
        std::optional<std::string> time;
        std::vector<std::pair<std::string, Entry>> entries;
        entries.reserve(text_.size() / kBytesPerEntryAtLeast);
        SkipBlanks();
        if (!Take('{')) {
            return Damaged("not an object");
        }
        if (!Members(0, [&](std::string_view key) {
                if (key == "version") {
                    version = Number();
                    return version.has_value() || Skip(1);
                }
                if (key == "time") {
                    const std::optional<std::string_view> value = String();
                    time = value ? std::optional<std::string>(*value) : std::nullopt;
                    return time.has_value() || Skip(1);
                }
                if (key == "downloads") {
                    entries.clear();
                    return Peek() == '{' ? Downloads(entries) : Skip(1);
                }
                return Skip(1);
            })) {
            return Damaged(failure_);
        }
        SkipBlanks();
        if (at_ != text_.size()) {
            return Damaged("text after the end");
        }
        if (!version || *version != kFormatVersion) {
            return QStringLiteral("another format");
        }
        const std::optional<std::uint64_t> when = Count(time);
        if (!when) {
            return QStringLiteral("damaged (no time)");
        }
        history.time = static_cast<std::int64_t>(*when);
        history.downloads.reserve(entries.size());
        for (auto& [hash, entry] : entries) {
            if (!entry.done || !entry.size) {
                return QStringLiteral("damaged (download %1)").arg(QString::fromStdString(hash));
            }
            history.downloads.emplace_back(
                std::move(hash), statusreport::DownloadMemory{*entry.done, entry.stalled,
                                                              std::move(entry.name), *entry.size});
        }
        // A file written by hand may list them in any order, or one twice.
        statusreport::PutInHashOrder(history.downloads);
        return std::nullopt;
    }

  private:
    // Counts are read as they come (absent and unreadable alike are nothing), names decoded.
    struct Entry {
        std::optional<std::uint64_t> done;
        std::optional<std::uint64_t> size;
        QString name;
        int stalled = 0;
    };
    // The shortest entry a history holds, {"done":"0","size":"0","name":"","stalled":0} under
    // its hash: room for the entries is kept at once, never more than one per this many bytes.
    static constexpr std::size_t kBytesPerEntryAtLeast = 64;

    static QString Damaged(const std::string& why) {
        return QStringLiteral("damaged (%1)").arg(QString::fromStdString(why));
    }

    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool Take(char c) {
        if (Peek() != c) {
            return false;
        }
        ++at_;
        return true;
    }

    bool Fail(const char* why) {
        if (failure_.empty()) {
            failure_ = std::string(why) + " at offset " + std::to_string(at_);
        }
        return false;
    }

    // The members of an object whose '{' is taken; member reads one value after its key.
    template <typename Member>
    bool Members(int depth, Member&& member) {
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        SkipBlanks();
        if (Take('}')) {
            return true;
        }
        for (;;) {
            SkipBlanks();
            // A view into the text, or into the room of unescaped strings: used by member
            // before it reads the next string.
            const std::optional<std::string_view> key = String();
            if (!key) {
                return Fail("a member without a name");
            }
            SkipBlanks();
            if (!Take(':')) {
                return Fail("a member without a value");
            }
            SkipBlanks();
            if (!member(*key)) {
                return false;
            }
            SkipBlanks();
            if (Take('}')) {
                return true;
            }
            if (!Take(',')) {
                return Fail("a missing comma");
            }
        }
    }

    bool Downloads(std::vector<std::pair<std::string, Entry>>& entries) {
        ++at_;
        return Members(1, [&](std::string_view hashText) {
            std::string hash(hashText);
            Entry entry;
            if (Peek() == '{') {
                ++at_;
                if (!Members(2, [&](std::string_view key) {
                        if (key == "done" || key == "size") {
                            std::optional<std::uint64_t>& count =
                                key == "done" ? entry.done : entry.size;
                            const std::optional<std::string_view> text = String();
                            count = Count(text);
                            return text.has_value() || Skip(3);
                        }
                        if (key == "name") {
                            const std::optional<std::string_view> name = String();
                            entry.name =
                                name ? QString::fromUtf8(name->data(),
                                                         static_cast<qsizetype>(name->size()))
                                     : QString();
                            return name.has_value() || Skip(3);
                        }
                        if (key == "stalled") {
                            const std::optional<double> stalled = Number();
                            entry.stalled = stalled && *stalled == static_cast<int>(*stalled)
                                                ? static_cast<int>(*stalled)
                                                : 0;
                            return stalled.has_value() || Skip(3);
                        }
                        return Skip(3);
                    })) {
                    return false;
                }
            } else if (!Skip(2)) {
                return false;
            }
            entries.emplace_back(std::move(hash), std::move(entry));
            return true;
        });
    }

    // A string at the reading position, as UTF-8; nothing (and the position unchanged) when
    // the value there is not a string, or a damaged one (failure_ then says so). Seen in the
    // text itself when it holds no escape (nearly every one), else in room that the next
    // string with an escape reuses.
    std::optional<std::string_view> String() {
        if (Peek() != '"') {
            return std::nullopt;
        }
        std::size_t at = at_ + 1;
        std::size_t plain = PlainUpTo(at);
        if (plain < text_.size() && text_[plain] == '"') {
            at_ = plain + 1;
            return text_.substr(at, plain - at);
        }
        std::string& out = unescaped_;
        out.clear();
        for (bool first = true;; first = false) {
            if (!first) {
                plain = PlainUpTo(at);
            }
            if (plain == text_.size()) {
                Fail("an unterminated string");
                return std::nullopt;
            }
            if (static_cast<unsigned char>(text_[plain]) < 0x20) {
                at_ = plain;
                Fail("a control character in a string");
                return std::nullopt;
            }
            out.append(text_, at, plain - at);
            at = plain + 1;
            if (text_[plain] == '"') {
                at_ = at;
                return std::string_view(out);
            }
            if (at >= text_.size()) {
                Fail("an unterminated string");
                return std::nullopt;
            }
            const char escaped = text_[at++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out.push_back(escaped);
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::optional<char32_t> unit = Hex4(at);
                    if (!unit) {
                        at_ = at;
                        Fail("a bad \\u escape");
                        return std::nullopt;
                    }
                    at += 4;
                    char32_t c = *unit;
                    if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text_.size() && text_[at] == '\\' &&
                        text_[at + 1] == 'u') {
                        const std::optional<char32_t> low = Hex4(at + 2);
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            c = 0x10000 + ((c - 0xD800) << 10) + (*low - 0xDC00);
                            at += 6;
                        }
                    }
                    AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
                    break;
                }
                default:
                    at_ = at;
                    Fail("a bad escape");
                    return std::nullopt;
            }
        }
    }

    std::size_t PlainUpTo(std::size_t at) const { return FirstJsonSpecial(text_, at); }

    std::optional<char32_t> Hex4(std::size_t at) const {
        if (at + 4 > text_.size()) {
            return std::nullopt;
        }
        char32_t value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = text_[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // A number as JSON writes it; nothing (the position unchanged) when there is none.
    std::optional<double> Number() {
        std::size_t at = at_;
        auto digits = [&] {
            const std::size_t from = at;
            while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') {
                ++at;
            }
            return at > from;
        };
        if (at < text_.size() && text_[at] == '-') {
            ++at;
        }
        const std::size_t integer = at;
        if (!digits() || (text_[integer] == '0' && at - integer > 1)) {
            return std::nullopt;
        }
        if (at < text_.size() && text_[at] == '.') {
            ++at;
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
            ++at;
            if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) {
                ++at;
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        double value = 0;
        std::from_chars(text_.data() + at_, text_.data() + at, value);
        at_ = at;
        return value;
    }

    // Any value, read past and dropped.
    bool Skip(int depth) {
        if (!failure_.empty()) {
            return false;
        }
        if (depth > kMaxDepth) {
            return Fail("nested too deep");
        }
        const char c = Peek();
        if (c == '"') {
            return String().has_value();
        }
        if (c == '{') {
            ++at_;
            return Members(depth + 1, [&](std::string_view) { return Skip(depth + 1); });
        }
        if (c == '[') {
            ++at_;
            SkipBlanks();
            if (Take(']')) {
                return true;
            }
            for (;;) {
                SkipBlanks();
                if (!Skip(depth + 1)) {
                    return false;
                }
                SkipBlanks();
                if (Take(']')) {
                    return true;
                }
                if (!Take(',')) {
                    return Fail("a missing comma");
                }
            }
        }
        for (const std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(at_, word.size()) == word) {
                at_ += word.size();
                return true;
            }
        }
        return Number().has_value() || Fail("no value");
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string failure_;
    std::string unescaped_;
};

}  // namespace

std::filesystem::path DefaultHistoryFile() {
    return UserStateFolder() / "downloads.json";
}

std::optional<statusreport::ReportHistory> LoadHistory(
    const std::filesystem::path& file, const std::function<void(const QString&)>& note) {
    auto ignored = [&](const QString& why) {
        if (note) {
            note(LoadQText(texts::HistoryIgnored).arg(PathText(file), why));
        }
        return std::nullopt;
    };
    QFile input(PathText(file));
    if (!input.exists()) {
        return ignored(LoadQText(texts::HistoryNoneYet));
    }
    if (!input.open(QIODevice::ReadOnly)) {
        return ignored(input.errorString());
    }
    const QByteArray bytes = input.readAll();
    statusreport::ReportHistory history;
    const std::optional<QString> unusable =
        HistoryReader(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
            .Read(history);
    if (unusable) {
        return ignored(*unusable);
    }
    return history;
}

namespace {

// A JSON string of UTF-8 bytes: quotes, backslashes and control bytes escaped (RFC 8259
// section 7), everything else as it is.
void AppendJsonString(std::string& out, std::string_view utf8) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += '"';
    for (std::size_t at = 0;;) {
        const std::size_t special = FirstJsonSpecial(utf8, at);
        out.append(utf8, at, special - at);
        if (special == utf8.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(utf8[special]);
        if (byte >= 0x20) {
            out += '\\';
            out += static_cast<char>(byte);
        } else {
            out += "\\u00";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xF];
        }
        at = special + 1;
    }
    out += '"';
}

template <typename Integer>
void AppendNumber(std::string& out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// A name as UTF-8 in room kept from name to name: without surrogates every unit is a code
// point; a name with one goes through the text's own conversion.
void NameAsUtf8(std::string& out, const QString& name) {
    out.clear();
    out.resize(3 * static_cast<std::size_t>(name.size()));
    char* to = out.data();
    for (const QChar unit : name) {
        const char16_t c = unit.unicode();
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (!unit.isSurrogate()) {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out = name.toUtf8().toStdString();
            return;
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace

// Written straight to text: a document of 10,000 objects built first cost more than the
// rest of the cycle's bookkeeping. The text goes to the file a piece at a time: whole, it was
// megabytes of fresh memory every report.
std::optional<QString> SaveHistory(const std::filesystem::path& file,
                                   const statusreport::ReportHistory& history) {
    std::error_code madeDirectory;
    std::filesystem::create_directories(file.parent_path(), madeDirectory);
    if (madeDirectory) {
        return LoadQText(texts::CannotWriteFile)
            .arg(PathText(file), QString::fromLocal8Bit(madeDirectory.message()));
    }
    constexpr std::size_t kPiece = 64 * 1024;
    AtomicFileWriter out(file);
    std::string json = "{\"version\":" + std::to_string(kFormatVersion) + ",\"time\":\"" +
                       std::to_string(history.time) + "\",\"downloads\":{";
    json.reserve(2 * kPiece);
    bool first = true;
    std::string name;
    for (const auto& [hash, memory] : history.downloads) {
        if (!first) {
            json += ',';
        }
        first = false;
        AppendJsonString(json, hash);
        json += ":{\"done\":\"";
        AppendNumber(json, memory.done);
        json += "\",\"size\":\"";
        AppendNumber(json, memory.size);
        json += "\",\"name\":";
        NameAsUtf8(name, memory.name);
        AppendJsonString(json, name);
        json += ",\"stalled\":";
        AppendNumber(json, static_cast<std::int64_t>(memory.stalledReports));
        json += '}';
        if (json.size() >= kPiece) {
            out.Write(json);
            json.clear();
        }
    }
    json += "}}";
    out.Write(json);
    // Not flushed: it is the previous report's memory, not a mail. A power cut at worst brings
    // back the one before (or a file the reader refuses: one report without progress figures),
    // and a flush of megabytes cost every report milliseconds of waiting.
    std::filesystem::path failed;
    if (const int error = out.Commit(FileSync::Deferred, failed)) {
        return LoadQText(texts::CannotWriteFile)
            .arg(PathText(failed), QString::fromLocal8Bit(std::strerror(error)));
    }
    return std::nullopt;
}

std::filesystem::path DeliveredHistoryFile(const std::filesystem::path& historyFile) {
    return historyFile.parent_path() / "downloads-delivered.json";
}

std::optional<QString> KeepDeliveredHistory(const std::filesystem::path& historyFile) {
    const std::filesystem::path delivered = DeliveredHistoryFile(historyFile);
    std::error_code error;
    if (std::filesystem::exists(delivered, error)) {
        return std::nullopt;
    }
    if (!std::filesystem::exists(historyFile, error)) {
        return SaveHistory(delivered, statusreport::ReportHistory{});
    }
    std::filesystem::rename(historyFile, delivered, error);
    if (error) {
        return LoadQText(texts::CannotWriteFile)
            .arg(PathText(delivered), QString::fromLocal8Bit(error.message()));
    }
    return std::nullopt;
}
