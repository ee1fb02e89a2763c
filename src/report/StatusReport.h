#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emule/OnlineSignature.h"
#include "emule/PartMetFile.h"
#include "platform/TextLines.h"
#include "report/ProgressBar.h"

// The HTML status report, composed as Latin-1 lines appended to a report buffer, and on
// request the same report as plain text in UTF-8 (the mail's text alternative): the same lines
// and values without markup, one block of lines per download.
namespace statusreport {

using ReportBuffer = TextLines;

// Where the lines of a page go as they are composed: kept for a mail, or passed on at once
// (a page printed need not be held whole: a report of thousands of downloads is megabytes).
class PageSink {
  public:
    virtual void Line(std::string_view line) = 0;

  protected:
    ~PageSink() = default;
};

// The lines of a page kept in a report buffer.
class BufferSink final : public PageSink {
  public:
    explicit BufferSink(ReportBuffer& lines) : lines_(lines) {}
    void Line(std::string_view line) override { lines_.push_back(line); }

  private:
    ReportBuffer& lines_;
};

// What a report knew of one download, for the next report to measure its progress against.
struct DownloadMemory {
    std::uint64_t done = 0;
    int stalledReports = 0;  // reports in a row that found no progress
    QString name;
    std::uint64_t size = 0;
    bool operator==(const DownloadMemory&) const = default;
};

// What a report knew of each download, by file hash: in hash order, each hash once (a flat
// list: a report of thousands of downloads builds one, writes it and drops it).
using DownloadMemories = std::vector<std::pair<std::string, DownloadMemory>>;

// Puts memories in hash order; of two with one hash, the later in the list stays.
void PutInHashOrder(DownloadMemories& memories);

// The downloads of one report, and when it was made (Unix time).
struct ReportHistory {
    std::int64_t time = 0;
    DownloadMemories downloads;
    bool operator==(const ReportHistory&) const = default;
};

// A report is bounded: past this many bytes of page and text part together, the rest of the
// downloads is summed up in one line. A caller that knows a smaller limit (a server's SIZE)
// passes its own, leaving room for the mail's transfer encoding.
inline constexpr std::size_t kReportBytes = 2 * 1024 * 1024;

// The bound for a report mailed to a server that offered SIZE |sizeOffered|: a third of it
// (quoted-printable spends at most three bytes on one), and never more than kReportBytes; that
// without an offer, or with an offer of 0 (no fixed limit).
std::size_t ReportBytesWithin(std::optional<std::uint64_t> sizeOffered);

// What the progress facts are measured against.
struct ProgressInputs {
    std::optional<ReportHistory> previous;  // none: the first report
    std::int64_t now = 0;                   // Unix time of this report; 0: the clock's
    std::filesystem::path incomingDir;      // where completed downloads arrive
    std::size_t maxBytes = kReportBytes;    // the bound of page and text part together
};

// A download's state as the report names it.
enum class DownloadState { Downloading, Waiting, Stalled, Paused };

// The state of a download: paused as its file says; downloading when it progressed since the
// previous report (|progressed|; none when no report knew it before, then downloading unless
// no complete source was seen within a week); without progress, waiting, and stalled after
// two reports in a row.
DownloadState StateOf(bool paused, std::optional<bool> progressed, int stalledReports,
                      std::uint32_t lastSeenComplete, std::int64_t now);

// The note beside a state when no complete source was seen lately: "sin fuentes completas
// desde hace 9 años"; empty when one was seen within a week, or when the file never saw one
// yet the download moves (aMule writes no date then).
std::string CompleteSourceNote(DownloadState state, std::uint32_t lastSeenComplete,
                               std::int64_t now);

// "2 h 10 min", "3 días", "< 1 min" for a number of seconds (to the nearest minute), as UTF-8.
std::string DurationText(double seconds);

// How long ago, in the unit a person would use: "5 min", "3 h", "12 días", "4 meses", "9 años".
std::string AgoText(std::int64_t seconds);

// What a report found, for the mail's subject.
struct ReportSummary {
    std::size_t downloads = 0;
    std::size_t downloading = 0;
    std::size_t completed = 0;  // since the previous report
    double percent = 0;         // of all bytes of all downloads
};

// "Su estadística: 3 de 5 descargando, 2 completadas, 52 %" (Latin-1, the interface language);
// a test mail's says so, a disconnected eMule's says that first.
std::string ReportSubject(const ReportSummary& summary, bool connected, bool test = false);

// eMule's and aMule's nickname out of the box (and this program's own "not set") say nothing
// of the user: the report greets without a name then.
bool IsDefaultNickname(const QString& nickname);

// How old the online signature is, to tell an old one from eMule's state now.
struct SignatureAge {
    std::int64_t writtenAt = 0;      // Unix time of its last write; 0: unknown
    std::int64_t now = 0;            // 0: the clock's
    std::int64_t writeInterval = 5;  // seconds between two writes by eMule
};

// Whether eMule stopped writing its signature: it is older than three write intervals.
bool IsStale(const SignatureAge& age);

// The decimal separator of the user's numeric locale (LC_NUMERIC, LC_ALL, LANG), as report
// bytes; "." when the locale cannot be loaded.
std::string UserDecimalSeparator();

// "0.00": at least one digit, two decimals rounded to the nearest hundredth, no grouping.
std::string FormatHundredths(double value, const std::string& decimalSeparator);

// infos: head, connection block (connected only when the flag is exactly "1") and the table
// header line; with plainText, their plain-text rendering is appended there.
// A default nickname greets without a name; an old signature is told as old (|age|), a test
// mail says it is one first.
struct InfosOptions {
    SignatureAge age;
    bool test = false;
};
void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText = nullptr, const InfosOptions& options = {});
void infos(PageSink& page, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText = nullptr, const InfosOptions& options = {});

// The plain-text greeting, connection block and heading of the download list (UTF-8).
void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online, const InfosOptions& options = {});

// The *.part.met files of the temporary directories, in directory order and then name order:
// plain files only (no directories, no hidden files).
std::vector<std::filesystem::path> ListPartMetFiles(
    const std::vector<std::filesystem::path>& tempDirs);

// One download as the report shows it.
struct DownloadRow {
    QString name;
    std::string hash;
    std::uint64_t size = 0;
    std::uint64_t done = 0;  // bytes present: the size less the gaps (FT_TRANSFERRED without)
    std::vector<progressbar::Segment> segments;  // the bar
    DownloadState state = DownloadState::Downloading;
    std::uint32_t lastSeenComplete = 0;
    std::optional<double> speed;  // bytes per second; none when unknown
    std::int64_t now = 0;
};

// The row's bar from its gaps (|hasGaps|), or without gap tags from its done bytes alone.
std::vector<progressbar::Segment> RowSegments(std::uint64_t size, std::uint64_t done,
                                              std::span<const TPartGap> gaps, bool hasGaps);

// The seconds left at the download's speed; none when they cannot be told (paused, no speed).
std::optional<double> SecondsLeft(const DownloadRow& row);

// The facts of a download in one line, UTF-8:
// "52 % · 367 de 734 Mo · 65,1 Ko/s · 1 h 36 min · Descargando".
std::string FactsLine(const DownloadRow& row, const std::string& decimalSeparator);

// One table row for a download: its name (the ed2k link, wrapping after separators), its bar
// and its facts line, one under the other, so a phone shows them all.
std::string RowLine(const DownloadRow& row, const std::string& decimalSeparator);
// The same, appended to |line|.
void AppendRowLine(std::string& line, const DownloadRow& row, const std::string& decimalSeparator);

// One download as a plain-text block: its name, then its text bar and facts line, a blank.
void AppendRowText(ReportBuffer& text, const DownloadRow& row, const std::string& decimalSeparator);

// The footer line with the machine's IP address, closing the download table.
std::string FooterLine(const QString& localIp);

// The plain-text footer: the IP address and the program's web address.
void AppendFooterText(ReportBuffer& text, const QString& localIp);

// decryptmet: one row per readable part.met file of the temporary directories (a file that
// cannot be read gives no row), active ones first (downloading by time left, then waiting and
// stalled, then paused; file order within each), up to the report's bound and then one line
// summing up the rest; the totals row, the downloads completed since the previous report, then
// the footer. With plainText, their plain-text rendering is appended there; with next, what
// this report found, for the next one; with summary, the figures of the subject.
void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText = nullptr, const ProgressInputs& progress = {},
                ReportHistory* next = nullptr, ReportSummary* summary = nullptr);
void decryptmet(PageSink& page, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText = nullptr, const ProgressInputs& progress = {},
                ReportHistory* next = nullptr, ReportSummary* summary = nullptr);

// The report of a test mail when eMule's state cannot be read: the reason, then the footer;
// with plainText, the same as plain text.
void unreadable(ReportBuffer& report, const QString& reason, const QString& localIp,
                ReportBuffer* plainText = nullptr);

struct StatusReportInputs {
    QString Nickname;
    std::vector<std::filesystem::path> TempDirs;
    OnlineSignatureValues OnlineSig;
    QString LocalIp;
    std::string DecimalSeparator = ".";
    ProgressInputs Progress;
    InfosOptions Infos;
};

// infos followed by decryptmet into a new buffer (and the plain text into plainText, this
// report's history into next, its figures into summary).
ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader,
                                 ReportBuffer* plainText = nullptr, ReportHistory* next = nullptr,
                                 ReportSummary* summary = nullptr);

}  // namespace statusreport
