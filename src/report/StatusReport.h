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

// What the progress columns are measured against.
struct ProgressInputs {
    std::optional<ReportHistory> previous;  // none: the first report
    std::int64_t now = 0;                   // Unix time of this report; 0: the clock's
    std::filesystem::path incomingDir;      // where completed downloads arrive
};

// A download's state as the report names it.
enum class DownloadState { Downloading, Paused, Stalled, NoCompleteSource };

// The state of a download: paused as its file says; stalled after two reports in a row without
// progress; without complete sources when none was seen within a week (or ever).
DownloadState StateOf(bool paused, int stalledReports, std::uint32_t lastSeenComplete,
                      std::int64_t now);

// "2 h 10 min", "3 días", "< 1 min" for a number of seconds, as UTF-8.
std::string DurationText(double seconds);

// The decimal separator of the user's numeric locale (LC_NUMERIC, LC_ALL, LANG), as report
// bytes; "." when the locale cannot be loaded.
std::string UserDecimalSeparator();

// "0.00": at least one digit, two decimals rounded to the nearest hundredth, no grouping.
std::string FormatHundredths(double value, const std::string& decimalSeparator);

// infos: head, connection block (connected only when the flag is exactly "1") and the table
// header line; with plainText, their plain-text rendering is appended there.
void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText = nullptr);
void infos(PageSink& page, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText = nullptr);

// The plain-text greeting, connection block and heading of the download list (UTF-8).
void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online);

// The *.part.met files of the temporary directories, in directory order and then name order:
// plain files only (no directories, no hidden files).
std::vector<std::filesystem::path> ListPartMetFiles(
    const std::vector<std::filesystem::path>& tempDirs);

// One download as the report shows it.
struct DownloadRow {
    QString name;
    std::string_view hash;  // the reader's, or the caller's: valid while the row is
    std::uint64_t size = 0;
    std::uint64_t transferred = 0;
    std::uint64_t done = 0;  // bytes present: the size less the gaps (FT_TRANSFERRED without)
    std::span<const TPartGap> gaps;  // the reader's: valid while it holds the file
    bool hasGaps = false;
    DownloadState state = DownloadState::Downloading;
    std::uint32_t lastSeenComplete = 0;
    std::optional<double> speed;  // bytes per second; none when unknown
    std::int64_t now = 0;
};

// One table row for a download.
std::string RowLine(const DownloadRow& row, const std::string& decimalSeparator);
// The same, appended to |line|.
void AppendRowLine(std::string& line, const DownloadRow& row, const std::string& decimalSeparator);

// One download as a plain-text block: name, ed2k link, bar and percentage, size, MB done,
// speed, time left, state, a blank.
void AppendRowText(ReportBuffer& text, const DownloadRow& row, const std::string& decimalSeparator);

// The footer line with the machine's IP address, closing the download table.
std::string FooterLine(const QString& localIp);

// The plain-text footer: the IP address and the program's web address.
void AppendFooterText(ReportBuffer& text, const QString& localIp);

// decryptmet: one row per readable part.met file of the temporary directories (a file that
// cannot be read gives no row), the totals row, the downloads completed since the previous
// report, then the footer; with plainText, their plain-text rendering is appended there; with
// next, what this report found, for the next one.
void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText = nullptr, const ProgressInputs& progress = {},
                ReportHistory* next = nullptr);
void decryptmet(PageSink& page, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText = nullptr, const ProgressInputs& progress = {},
                ReportHistory* next = nullptr);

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
};

// infos followed by decryptmet into a new buffer (and the plain text into plainText, and this
// report's history into next).
ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader,
                                 ReportBuffer* plainText = nullptr, ReportHistory* next = nullptr);

}  // namespace statusreport
