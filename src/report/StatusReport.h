#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "emule/OnlineSignature.h"

class TPartMetFile;

// The HTML status report, composed as Latin-1 lines appended to a report buffer, and on
// request the same report as plain text (the mail's text alternative): the same lines and
// values without markup, one block of lines per download.
namespace statusreport {

using ReportBuffer = std::vector<std::string>;

// The decimal separator of the user's numeric locale (LC_NUMERIC, LC_ALL, LANG), as report
// bytes; "." when the locale cannot be loaded.
std::string UserDecimalSeparator();

// "0.00": at least one digit, two decimals rounded to the nearest hundredth, no grouping.
std::string FormatHundredths(double value, const std::string& decimalSeparator);

// infos: head, connection block (connected only when the flag is exactly "1") and the table
// header line; with plainText, their plain-text rendering is appended there.
void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText = nullptr);

// The plain-text greeting, connection block and heading of the download list.
void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online);

// The *.part.met files of the temporary directories, in directory order and then name order:
// plain files only (no directories, no hidden files).
std::vector<std::filesystem::path> ListPartMetFiles(
    const std::vector<std::filesystem::path>& tempDirs);

// One table row for a download.
std::string RowLine(const QString& downloadName, const std::string& hash, std::uint64_t fileSize,
                    std::uint64_t transferred, const std::string& decimalSeparator);

// One download as a plain-text block: name, ed2k link, size, MB done, percentage, a blank.
void AppendRowText(ReportBuffer& text, const QString& downloadName, const std::string& hash,
                   std::uint64_t fileSize, std::uint64_t transferred,
                   const std::string& decimalSeparator);

// The footer line with the machine's IP address.
std::string FooterLine(const QString& localIp);

// The plain-text footer: the IP address and the program's web address.
void AppendFooterText(ReportBuffer& text, const QString& localIp);

// decryptmet: one row per readable part.met file of the temporary directories (a file that
// cannot be read gives no row), then the footer; with plainText, their plain-text rendering
// is appended there.
void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText = nullptr);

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
};

// infos followed by decryptmet into a new buffer (and the plain text into plainText).
ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader,
                                 ReportBuffer* plainText = nullptr);

}  // namespace statusreport
