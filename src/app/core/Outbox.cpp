#include "app/core/Outbox.h"

#include <unistd.h>

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"
#include "texts/InterfaceTexts.h"

namespace fs = std::filesystem;

namespace {

// First line of each file, compared whole by Parse: a file that starts otherwise is refused, so a
// change of layout needs a new text here.
constexpr const char* kMagic = "tolvane-outbox 1";
constexpr const char* kSuffix = ".mail";

// A line of the file holds one value: line ends and the escape character are escaped. Runs
// without them are copied whole (a report is megabytes of them).
void AppendEscaped(std::string& out, std::string_view text) {
    // Start of the run not yet copied. For "a%b" the run "a" goes out, then "%25", and the final
    // append adds "b". Escaping the percent sign itself keeps a literal "%0A" in a mail from
    // coming back as a line end.
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '%' && c != '\n' && c != '\r') {
            continue;
        }
        out.append(text, from, at - from);
        out += c == '%' ? "%25" : c == '\n' ? "%0A" : "%0D";
        from = at + 1;
    }
    out.append(text, from, text.size() - from);
}

// Undoes AppendEscaped and accepts just the three codes it writes; another code, or a percent sign
// with fewer than two characters after it, gives nothing.
std::optional<std::string> Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::string code = text.substr(i + 1, 2);
        if (code == "25") {
            out += '%';
        } else if (code == "0A") {
            out += '\n';
        } else if (code == "0D") {
            out += '\r';
        } else {
            return std::nullopt;
        }
        // Skips the two code characters; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

// Nine header lines, then for the report and the plain text a line count followed by that many
// lines. The id is not written: Load takes it from the file name.
std::string Serialise(const OutboxMail& mail) {
    // One allocation for nearly all mails' text: 256 bytes for the header, a line end per line,
    // and a 64th more for escapes.
    std::size_t size = 256;
    for (const auto* lines : {&mail.request.report, &mail.request.plainText}) {
        size += lines->ByteCount() + lines->size();
    }
    std::string out;
    out.reserve(size + size / 64);
    const auto line = [&out](std::string_view value) {
        AppendEscaped(out, value);
        out += '\n';
    };
    line(kMagic);
    line(mail.report ? "report" : "alert");
    line(std::to_string(mail.created));
    line(std::to_string(mail.attempts));
    line(std::to_string(mail.nextTry));
    line(mail.request.sender.toStdString());
    line(mail.request.recipient.toStdString());
    line(mail.request.subject);
    line(mail.request.dnsServer.toStdString());
    for (const auto* lines : {&mail.request.report, &mail.request.plainText}) {
        line(std::to_string(lines->size()));
        for (const std::string_view text : *lines) {
            line(text);
        }
    }
    return out;
}

// Reads the lines of a file back; any line missing, extra or malformed refuses the file.
class LineReader {
  public:
    // Holds a reference, so the text must outlive the reader.
    explicit LineReader(const std::string& text) : text_(text) {}
    std::optional<std::string> Next() {
        if (at_ >= text_.size()) {
            return std::nullopt;
        }
        const auto end = text_.find('\n', at_);
        if (end == std::string::npos) {
            return std::nullopt;  // a file cut short
        }
        std::string line = text_.substr(at_, end - at_);
        at_ = end + 1;
        return Unescape(line);
    }
    // Digits alone are accepted: a sign, a space or an empty line gives nothing.
    std::optional<std::int64_t> Number() {
        const auto line = Next();
        if (!line || line->empty() || line->size() > 19) {
            return std::nullopt;
        }
        std::int64_t value = 0;
        for (const char c : *line) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + (c - '0');
        }
        return value;
    }
    bool AtEnd() const { return at_ == text_.size(); }

  private:
    const std::string& text_;
    std::size_t at_ = 0;
};

std::optional<OutboxMail> Parse(const std::string& text) {
    LineReader in(text);
    OutboxMail mail;
    const auto magic = in.Next();
    const auto kind = in.Next();
    const auto created = in.Number();
    const auto attempts = in.Number();
    const auto nextTry = in.Number();
    const auto sender = in.Next();
    const auto recipient = in.Next();
    const auto subject = in.Next();
    const auto dns = in.Next();
    // The header is read in file order before this one test, which also catches a read that failed
    // midway. The limit on attempts keeps the cast to int below in range.
    if (!magic || *magic != kMagic || !kind || (*kind != "report" && *kind != "alert") ||
        !created || !attempts || *attempts > 1000000 || !nextTry || !sender || !recipient ||
        !subject || !dns) {
        return std::nullopt;
    }
    mail.report = *kind == "report";
    mail.created = *created;
    mail.attempts = static_cast<int>(*attempts);
    mail.nextTry = *nextTry;
    mail.request.sender = QString::fromStdString(*sender);
    mail.request.recipient = QString::fromStdString(*recipient);
    mail.request.subject = *subject;
    mail.request.dnsServer = QString::fromStdString(*dns);
    for (auto* lines : {&mail.request.report, &mail.request.plainText}) {
        const auto count = in.Number();
        // Each line takes one byte at least: a count beyond the file is a damaged file.
        if (!count || *count > static_cast<std::int64_t>(text.size())) {
            return std::nullopt;
        }
        for (std::int64_t i = 0; i < *count; ++i) {
            auto line = in.Next();
            if (!line) {
                return std::nullopt;
            }
            lines->push_back(*line);
        }
    }
    // Text left after the counted lines means the counts and the content disagree, so the whole
    // file is refused.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return mail;
}

[[noreturn]] void FailWrite(const fs::path& path, int error) {
    throw std::runtime_error(LoadQText(texts::CannotWriteFile)
                                 .arg(QString::fromStdString(path.string()),
                                      QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

// Whole or not at all, and on disk before it counts: a crash or a power cut leaves the old file
// or the new one, never half of one, and never loses a mail said to be kept.
void WriteAtomically(const fs::path& path, const std::string& bytes) {
    fs::path failed;
    if (const int error = WriteFileAtomically(path, bytes, FileSync::Durable, failed)) {
        FailWrite(failed, error);
    }
}

// The time is padded to 13 digits so that sorting names as text sorts them by age: 999 becomes
// 0000000000999 and comes before 1700000000000. The process id and the sequence number tell apart
// mails made in the same millisecond. Add relies on the "-report" or "-alert" ending.
std::string NewId(std::int64_t now, bool report) {
    static std::atomic<unsigned> sequence{0};
    char id[64];
    std::snprintf(id, sizeof id, "%013lld-%05u-%06u-%s%s", static_cast<long long>(now),
                  static_cast<unsigned>(::getpid()) % 100000u, sequence++ % 1000000u,
                  report ? "report" : "alert", kSuffix);
    return id;
}

}  // namespace

// The bound is at least 1 because Add never drops the mail it has just written.
Outbox::Outbox(fs::path directory, std::size_t bound)
    : directory_(std::move(directory)), bound_(std::max<std::size_t>(bound, 1)) {}

void Outbox::Log(const QString& line) const {
    if (OnLog) {
        OnLog(line);
    }
}

std::vector<std::string> Outbox::Ids() const {
    std::vector<std::string> ids;
    std::error_code error;
    // With the error code given, a directory that does not exist yet reads as empty instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(kSuffix) && name.ends_with(kSuffix)) {
            ids.push_back(name);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

OutboxMail Outbox::Add(const MailRequest& request, bool report, std::int64_t now) {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error) {
        throw std::runtime_error(LoadQText(texts::CannotMakeOutbox)
                                     .arg(QString::fromStdString(directory_.string()),
                                          QString::fromStdString(error.message()))
                                     .toStdString());
    }
    fs::permissions(directory_, fs::perms::owner_all, error);
    OutboxMail mail;
    mail.id = NewId(now, report);
    mail.report = report;
    mail.created = now;
    mail.request.sender = request.sender;
    mail.request.recipient = request.recipient;
    mail.request.subject = request.subject;
    mail.request.dnsServer = request.dnsServer;
    mail.request.report = request.report;
    mail.request.plainText = request.plainText;
    Save(mail);
    std::vector<std::string> ids = Ids();
    if (report) {
        for (const std::string& id : ids) {
            if (id != mail.id && id.ends_with(std::string("-report") + kSuffix)) {
                Remove(id);
            }
        }
        ids = Ids();
    }
    // Reports first: a newer one says what they said; alerts each tell of their own event.
    for (const bool dropReports : {true, false}) {
        for (auto id = ids.begin(); ids.size() > bound_ && id != ids.end();) {
            if (*id != mail.id &&
                id->ends_with(std::string(dropReports ? "-report" : "-alert") + kSuffix)) {
                Remove(*id);
                Log(LoadQText(texts::OutboxFull).arg(bound_).arg(QString::fromStdString(*id)));
                id = ids.erase(id);
            } else {
                ++id;
            }
        }
    }
    return mail;
}

// Replaces the file named by the id, so the mail must carry its full request, not just the changed
// counters. Throws when the write fails.
void Outbox::Save(const OutboxMail& mail) {
    WriteAtomically(directory_ / mail.id, Serialise(mail));
}

// Errors are dropped, so an id whose file is already gone passes quietly.
void Outbox::Remove(const std::string& id) {
    std::error_code error;
    fs::remove(directory_ / id, error);
}

// A file kept for a look by hand is of no use past the time its mail could have gone.
void Outbox::RemoveOldBadFiles(std::chrono::hours horizon) {
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const fs::path& path = entry.path();
        std::error_code timeError;
        const auto written = fs::last_write_time(path, timeError);
        if (path.extension() != ".bad" || timeError || now - written <= horizon) {
            continue;
        }
        std::error_code removeError;
        if (fs::remove(path, removeError)) {
            Log(LoadQText(texts::OutboxBadRemoved)
                    .arg(QString::fromStdString(path.string()))
                    .arg(horizon.count() / 24));
        }
    }
}

std::vector<OutboxMail> Outbox::Load() {
    std::vector<OutboxMail> mails;
    for (const std::string& id : Ids()) {
        const fs::path path = directory_ / id;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        std::optional<OutboxMail> mail = file ? Parse(bytes.str()) : std::nullopt;
        if (!mail) {
            std::error_code error;
            fs::rename(path, path.string() + ".bad", error);
            Log(LoadQText(texts::OutboxFileUnreadable).arg(QString::fromStdString(path.string())));
            continue;
        }
        mail->id = id;
        mails.push_back(std::move(*mail));
    }
    // Only the newest report matters.
    const auto newest = std::find_if(mails.rbegin(), mails.rend(),
                                     [](const OutboxMail& mail) { return mail.report; });
    if (newest != mails.rend()) {
        const std::string keep = newest->id;
        std::erase_if(mails, [&](const OutboxMail& mail) {
            if (mail.report && mail.id != keep) {
                Remove(mail.id);
                return true;
            }
            return false;
        });
    }
    return mails;
}

fs::path DefaultOutboxDirectory() {
    return UserStateFolder() / "outbox";
}
