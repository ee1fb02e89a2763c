#include "report/StatusReport.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>

#include "emule/PartMetFile.h"
#include "platform/TextCodec.h"
#include "report/HtmlText.h"
#include "texts/InterfaceTexts.h"

namespace statusreport {

namespace {

constexpr const char* kHead =
    "<HTML><style type=\"text/css\"><!--a, a:link, a:active, a:visited{text-decoration: "
    "none;}a:hover{text-decoration: none;color: #E5720B;background-color: transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style><BODY bgcolor=\"#EED5FD\">";
constexpr const char* kRed = "<font color=\"#FF0000\">";
constexpr const char* kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
constexpr const char* kClose = "</font></strong></div></td>";
constexpr const char* kCell = "<td><div align=\"center\">";
constexpr const char* kEnd = "<br></td>";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// onlinesig.dat holds bytes in eMule's code page (aMule: UTF-8).
std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

std::string TableHeaderLine() {
    const std::string hyphens(52, '-');
    std::string line;
    line += hyphens + "<br><em>";
    line += LoadText(texts::DownloadingThese);
    line += "</em><br>";
    line += hyphens + " <br>";
    line += "<br>";
    line += "</font>";
    line += "<table width=\"70%\" border=\"1\" cellspacing=\"0\"";
    line += "bordercolor=\"#000000\">";
    line += "<tr bgcolor=\"#FF9900\">";
    line += "<td width=\"38%\">";
    line += std::string(kOpen) + LoadText(texts::Name) + kClose;
    line += "<td width=\"26%\">";
    line += std::string(kOpen) + LoadText(texts::TotalSize) + kClose;
    line +=
        "<td width=\"24%\"> <div align=\"center\"><strong><font face=\"Arial, Helvetica, "
        "sans-serif\">";
    line += LoadText(texts::Transferred) + kClose;
    line += "<td width=\"17%\">";
    line += std::string(kOpen) + LoadText(texts::Done) + kClose;
    line += "</tr>";
    return line;
}

bool EndsWithPartMet(const std::string& name) {
    static constexpr std::string_view kSuffix = ".part.met";
    if (name.size() < kSuffix.size()) {
        return false;
    }
    // The Windows wildcard match ignored letter case.
    return std::equal(kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
                      [](char a, char b) { return a == (b | 0x20); });
}

void AppendPartMetFilesOf(const std::filesystem::path& dir,
                          std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.starts_with('.') || !EndsWithPartMet(name) || !it->is_regular_file(typeError)) {
            continue;
        }
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

std::string UserDecimalSeparator() {
    const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr)) {
        return ".";
    }
    const std::string separator = ::nl_langinfo_l(RADIXCHAR, user);
    ::freelocale(user);
    if (separator.empty()) {
        return ".";
    }
    return HtmlLatin1(DecodeUtf8OrCp1252(separator));
}

std::string FormatHundredths(double value, const std::string& decimalSeparator) {
    if (!std::isfinite(value)) {
        value = 0;
    }
    const long long hundredths = std::llround(value * 100.0);
    const unsigned long long magnitude = hundredths < 0
                                             ? 0ull - static_cast<unsigned long long>(hundredths)
                                             : static_cast<unsigned long long>(hundredths);
    std::string text = hundredths < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += decimalSeparator;
    const unsigned long long cents = magnitude % 100;
    text.push_back(static_cast<char>('0' + cents / 10));
    text.push_back(static_cast<char>('0' + cents % 10));
    return text;
}

void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online) {
    report.push_back(kHead);
    report.push_back(LoadText(texts::Hello) + "<strong>" + HtmlLatin1(nickname) + "</strong><br>");
    report.push_back("<br>");
    if (online.IsConnected()) {
        report.push_back(LoadText(texts::YouAre) + LoadText(texts::Connected) + "<br>");
        report.push_back(LoadText(texts::Server) + kRed + OutsideValue(online.ServerName) +
                         "</font>" + " (<em>" + OutsideValue(online.ServerIp) + ":" +
                         OutsideValue(online.ServerPort) + "</em>)" + "<br>");
        report.push_back(LoadText(texts::DownloadSpeed) + kRed +
                         OutsideValue(online.DownloadSpeed) + "</font> Ko/s" + "<br>");
        report.push_back(LoadText(texts::UploadSpeed) + kRed + OutsideValue(online.UploadSpeed) +
                         "</font> Ko/s" + "<br>");
        report.push_back(LoadText(texts::YouHave) + kRed + OutsideValue(online.QueueCount) +
                         "</font>" + LoadText(texts::ClientsWaiting) + "<br>");
        report.push_back("<br>");
    } else {
        report.push_back(LoadText(texts::YouAre) + LoadText(texts::Disconnected) + "<br>");
    }
    report.push_back(TableHeaderLine());
}

std::vector<std::filesystem::path> ListPartMetFiles(
    const std::vector<std::filesystem::path>& tempDirs) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& dir : tempDirs) {
        AppendPartMetFilesOf(dir, files);
    }
    return files;
}

std::string RowLine(const QString& downloadName, const std::string& hash, std::uint64_t fileSize,
                    std::uint64_t transferred, const std::string& decimalSeparator) {
    const double sizeMb = static_cast<double>(fileSize) / kBytesPerMegabyte;
    const double transferredMb = static_cast<double>(transferred) / kBytesPerMegabyte;
    // A download of unknown (zero) size has nothing done yet.
    const double percent = sizeMb > 0 ? 100.0 * transferredMb / sizeMb : 0.0;
    const std::string name = HtmlLatin1(downloadName);
    std::string line;
    line.reserve(320 + 2 * name.size());
    line += "<tr bgcolor=\"#FFFFFF\"><td><div align=\"center\"><a href=\"ed2k://|file|";
    line += PercentEncodeEd2kName(downloadName);
    line += "|";
    line += std::to_string(fileSize);
    line += "|";
    line += HtmlLatin1(FromLatin1Bytes(hash));
    line += "|/\">";
    line += name;
    line += "</a>";
    line += kEnd;
    line += kCell;
    line += FormatHundredths(sizeMb, decimalSeparator) + " Mo";
    line += kEnd;
    line += kCell;
    line += FormatHundredths(transferredMb, decimalSeparator) + " Mo";
    line += kEnd;
    line += kCell;
    line += FormatHundredths(percent, decimalSeparator) + " %";
    line += kEnd;
    line += "</tr>";
    return line;
}

std::string FooterLine(const QString& localIp) {
    return std::string("</table><br><font size=\"2\">Ip: ") + HtmlLatin1(localIp) +
           "</font><br><font size=\"2\">" + LoadText(texts::FooterGeneratedBy) + "<a href=\"" +
           kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay + "</a></font>" +
           "<br></BODY></HTML>";
}

void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator) {
    for (const std::filesystem::path& file : ListPartMetFiles(tempDirs)) {
        if (reader.ReadMetFile(file)) {
            report.push_back(RowLine(reader.DownloadName(), reader.Hash(), reader.FileSize(),
                                     reader.Transferred(), decimalSeparator));
        }
    }
    report.push_back(FooterLine(localIp));
}

ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader) {
    ReportBuffer report;
    infos(report, inputs.Nickname, inputs.OnlineSig);
    decryptmet(report, inputs.TempDirs, inputs.LocalIp, reader, inputs.DecimalSeparator);
    return report;
}

}  // namespace statusreport
