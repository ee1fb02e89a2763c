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

// The doctype keeps the page parseable without errors; nothing in the page depends on the
// rendering quirks of doctype-less pages.
constexpr const char* kHead =
    "<!DOCTYPE html><HTML><style type=\"text/css\"><!--a, a:link, a:active, a:visited{"
    "text-decoration: none;}a:hover{text-decoration: none;color: #E5720B;background-color: "
    "transparent; "
    "position: relative; top: 1.5px; left: 1.5px;}--></style><BODY bgcolor=\"#EED5FD\">";
constexpr const char* kRed = "<font color=\"#FF0000\">";
constexpr const char* kOpen =
    "<div align=\"center\"><strong><font face=\"Arial, Helvetica, sans-serif\">";
constexpr const char* kClose = "</font></strong></div></td>";
constexpr const char* kCell = "<td><div align=\"center\">";
constexpr const char* kEnd = "<br></div></td>";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// onlinesig.dat holds bytes in eMule's code page (aMule: UTF-8).
std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

// A download's three figures, formatted.
struct RowFigures {
    std::string sizeMb;
    std::string transferredMb;
    std::string percent;
};

RowFigures Figures(std::uint64_t fileSize, std::uint64_t transferred,
                   const std::string& decimalSeparator) {
    const double sizeMb = static_cast<double>(fileSize) / kBytesPerMegabyte;
    const double transferredMb = static_cast<double>(transferred) / kBytesPerMegabyte;
    // A download of unknown (zero) size has nothing done yet.
    const double percent = sizeMb > 0 ? 100.0 * transferredMb / sizeMb : 0.0;
    return {FormatHundredths(sizeMb, decimalSeparator),
            FormatHundredths(transferredMb, decimalSeparator),
            FormatHundredths(percent, decimalSeparator)};
}

// ed2k://|file|NAME|SIZE|HASH|/ with the name percent-encoded and the hash as given.
std::string Ed2kLink(const QString& downloadName, std::uint64_t fileSize, const std::string& hash) {
    return "ed2k://|file|" + PercentEncodeEd2kName(downloadName) + "|" + std::to_string(fileSize) +
           "|" + hash + "|/";
}

// The same value for the plain-text rendering: no markup, so nothing to escape.
std::string OutsidePlainValue(const std::string& bytes) {
    return PlainLatin1(DecodeUtf8OrCp1252(bytes));
}

// An interface text at the end of a plain line, without the blank that joined it to markup.
std::string WithoutTrailingBlank(std::string text) {
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

void AppendConnectionText(ReportBuffer& text, const OnlineSignatureValues& online) {
    if (!online.IsConnected()) {
        text.push_back(LoadText(texts::YouAre) + LoadText(texts::Disconnected));
        return;
    }
    text.push_back(LoadText(texts::YouAre) + LoadText(texts::Connected));
    text.push_back(LoadText(texts::Server) + OutsidePlainValue(online.ServerName) + " (" +
                   OutsidePlainValue(online.ServerIp) + ":" + OutsidePlainValue(online.ServerPort) +
                   ")");
    text.push_back(LoadText(texts::DownloadSpeed) + OutsidePlainValue(online.DownloadSpeed) + " " +
                   LoadText(texts::UnitKbPerSecond));
    text.push_back(LoadText(texts::UploadSpeed) + OutsidePlainValue(online.UploadSpeed) + " " +
                   LoadText(texts::UnitKbPerSecond));
    text.push_back(LoadText(texts::YouHave) + OutsidePlainValue(online.QueueCount) +
                   LoadText(texts::ClientsWaiting));
    text.push_back("");
}

std::string TableHeaderLine() {
    const std::string hyphens(52, '-');
    std::string line;
    line += hyphens + "<br><em>";
    line += LoadText(texts::DownloadingThese);
    line += "</em><br>";
    line += hyphens + " <br>";
    line += "<br>";
    line += "<table width=\"70%\" border=\"1\" cellspacing=\"0\"";
    line += " bordercolor=\"#000000\">";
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

void infos(ReportBuffer& report, const QString& nickname, const OnlineSignatureValues& online,
           ReportBuffer* plainText) {
    report.push_back(kHead);
    report.push_back(LoadText(texts::Hello) + "<strong>" + HtmlLatin1(nickname) + "</strong><br>");
    report.push_back("<br>");
    if (online.IsConnected()) {
        report.push_back(LoadText(texts::YouAre) + LoadText(texts::Connected) + "<br>");
        report.push_back(LoadText(texts::Server) + kRed + OutsideValue(online.ServerName) +
                         "</font>" + " (<em>" + OutsideValue(online.ServerIp) + ":" +
                         OutsideValue(online.ServerPort) + "</em>)" + "<br>");
        report.push_back(LoadText(texts::DownloadSpeed) + kRed +
                         OutsideValue(online.DownloadSpeed) + "</font> " +
                         LoadText(texts::UnitKbPerSecond) + "<br>");
        report.push_back(LoadText(texts::UploadSpeed) + kRed + OutsideValue(online.UploadSpeed) +
                         "</font> " + LoadText(texts::UnitKbPerSecond) + "<br>");
        report.push_back(LoadText(texts::YouHave) + kRed + OutsideValue(online.QueueCount) +
                         "</font>" + LoadText(texts::ClientsWaiting) + "<br>");
        report.push_back("<br>");
    } else {
        report.push_back(LoadText(texts::YouAre) + LoadText(texts::Disconnected) + "<br>");
    }
    report.push_back(TableHeaderLine());
    if (plainText != nullptr) {
        AppendInfosText(*plainText, nickname, online);
    }
}

void AppendInfosText(ReportBuffer& text, const QString& nickname,
                     const OnlineSignatureValues& online) {
    const std::string hyphens(52, '-');
    text.push_back(LoadText(texts::Hello) + PlainLatin1(nickname));
    text.push_back("");
    AppendConnectionText(text, online);
    text.push_back(hyphens);
    text.push_back(WithoutTrailingBlank(LoadText(texts::DownloadingThese)));
    text.push_back(hyphens);
    text.push_back("");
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
    const RowFigures figures = Figures(fileSize, transferred, decimalSeparator);
    const std::string name = HtmlLatin1(downloadName);
    std::string line;
    line.reserve(320 + 2 * name.size());
    line += "<tr bgcolor=\"#FFFFFF\"><td><div align=\"center\"><a href=\"";
    line += Ed2kLink(downloadName, fileSize, HtmlLatin1(FromLatin1Bytes(hash)));
    line += "\">";
    line += name;
    line += "</a>";
    line += kEnd;
    line += kCell;
    line += figures.sizeMb + " " + LoadText(texts::UnitMb);
    line += kEnd;
    line += kCell;
    line += figures.transferredMb + " " + LoadText(texts::UnitMb);
    line += kEnd;
    line += kCell;
    line += figures.percent + " %";
    line += kEnd;
    line += "</tr>";
    return line;
}

void AppendRowText(ReportBuffer& text, const QString& downloadName, const std::string& hash,
                   std::uint64_t fileSize, std::uint64_t transferred,
                   const std::string& decimalSeparator) {
    const RowFigures figures = Figures(fileSize, transferred, decimalSeparator);
    text.push_back(LoadText(texts::Name) + ": " + PlainLatin1(downloadName));
    text.push_back(Ed2kLink(downloadName, fileSize, PlainLatin1(FromLatin1Bytes(hash))));
    text.push_back(LoadText(texts::TotalSize) + ": " + figures.sizeMb + " " +
                   LoadText(texts::UnitMb));
    text.push_back(LoadText(texts::Transferred) + ": " + figures.transferredMb + " " +
                   LoadText(texts::UnitMb));
    text.push_back(LoadText(texts::Done) + ": " + figures.percent + " %");
    text.push_back("");
}

void AppendFooterText(ReportBuffer& text, const QString& localIp) {
    text.push_back("Ip: " + PlainLatin1(localIp));
    text.push_back(LoadText(texts::FooterGeneratedBy) + kProjectUrl);
}

namespace {

// The end of every report page: the machine's address and the program's.
std::string PageFooter(const QString& localIp) {
    return std::string("<br><font size=\"2\">Ip: ") + HtmlLatin1(localIp) +
           "</font><br><font size=\"2\">" + LoadText(texts::FooterGeneratedBy) + "<a href=\"" +
           kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay + "</a></font>" +
           "<br></BODY></HTML>";
}

}  // namespace

std::string FooterLine(const QString& localIp) {
    return "</table>" + PageFooter(localIp);
}

void decryptmet(ReportBuffer& report, const std::vector<std::filesystem::path>& tempDirs,
                const QString& localIp, TPartMetFile& reader, const std::string& decimalSeparator,
                ReportBuffer* plainText) {
    for (const std::filesystem::path& file : ListPartMetFiles(tempDirs)) {
        if (!reader.ReadMetFile(file)) {
            continue;
        }
        report.push_back(RowLine(reader.DownloadName(), reader.Hash(), reader.FileSize(),
                                 reader.Transferred(), decimalSeparator));
        if (plainText != nullptr) {
            AppendRowText(*plainText, reader.DownloadName(), reader.Hash(), reader.FileSize(),
                          reader.Transferred(), decimalSeparator);
        }
    }
    report.push_back(FooterLine(localIp));
    if (plainText != nullptr) {
        AppendFooterText(*plainText, localIp);
    }
}

void unreadable(ReportBuffer& report, const QString& reason, const QString& localIp,
                ReportBuffer* plainText) {
    report.push_back(kHead);
    report.push_back("<strong>" + LoadText(texts::TestEmuleUnreadable) + "</strong><br>");
    report.push_back(HtmlLatin1(reason) + "<br>");
    report.push_back(PageFooter(localIp));
    if (plainText != nullptr) {
        plainText->push_back(LoadText(texts::TestEmuleUnreadable));
        plainText->push_back(PlainLatin1(reason));
        plainText->push_back("");
        AppendFooterText(*plainText, localIp);
    }
}

ReportBuffer ComposeStatusReport(const StatusReportInputs& inputs, TPartMetFile& reader,
                                 ReportBuffer* plainText) {
    ReportBuffer report;
    infos(report, inputs.Nickname, inputs.OnlineSig, plainText);
    decryptmet(report, inputs.TempDirs, inputs.LocalIp, reader, inputs.DecimalSeparator, plainText);
    return report;
}

}  // namespace statusreport
