/*
 * Turns a list of notices into the same mail in two forms, an HTML page and plain UTF-8 text. Each
 * form has its own helpers: the page escapes outside values through HtmlLatin1, the text passes
 * them through PlainUtf8, and both decode the raw server bytes to Unicode first. Megabytes serves
 * both forms. Nothing is kept between calls.
 */
#include "report/AlertMail.h"

#include "platform/TextCodec.h"
#include "report/HtmlText.h"
#include "report/StatusReport.h"
#include "texts/InterfaceTexts.h"

namespace alertmail {

namespace {

// The report's page colours and link style, so that an alert reads as part of the same mails.
constexpr const char* kHead =
    "<!DOCTYPE html><HTML><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
    "charset=iso-8859-1\"><meta name=\"viewport\" content=\"width=device-width, "
    "initial-scale=1\"><style type=\"text/css\"><!--a, a:link, a:active, a:visited{"
    "text-decoration: none;}a:hover{text-decoration: none;color: #E5720B;background-color: "
    "transparent; position: relative; top: 1.5px; left: 1.5px;}--></style></head>"
    "<BODY bgcolor=\"#EED5FD\">";
// Opens a font element that the code using it must close, as ServerLine does.
constexpr const char* kRed = "<font color=\"#FF0000\">";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Decoding has to come before escaping, because HtmlLatin1 works on characters: the UTF-8 bytes C3
// B1 become the one character U+00F1, which goes into the page as the single byte F1.
std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

// " el 16/12/2026 a las 14:03": digits and separators only, whatever the locale.
std::string DateAndTime(const QDateTime& when) {
    return LoadText(texts::AlertOnDate) +
           when.toString(LoadQText(texts::DateFormat)).toStdString() +
           LoadText(texts::AlertAtTime) + when.toString(QStringLiteral("HH:mm")).toStdString();
}

// The port shows only beside an address. A name alone gives no brackets, and an address alone
// leaves the red part empty.
std::string ServerLine(const Notice& notice) {
    if (notice.serverName.empty() && notice.serverAddress.empty()) {
        return {};
    }
    std::string line = LoadText(texts::Server) + kRed + OutsideValue(notice.serverName) + "</font>";
    if (!notice.serverAddress.empty()) {
        line += " (<em>" + OutsideValue(notice.serverAddress) + ":" +
                OutsideValue(notice.serverPort) + "</em>)";
    }
    return line + "<br>";
}

// Binary megabytes: 1572864 bytes divided by 1048576 hands 1.5 to FormatHundredths. Both forms of
// the mail use the result as it is.
std::string Megabytes(const Notice& notice, const std::string& decimalSeparator) {
    return statusreport::FormatHundredths(
               static_cast<double>(notice.downloadSize) / kBytesPerMegabyte, decimalSeparator) +
           " " + LoadText(texts::UnitMb);
}

// A download notice leaves out the server fields even when they are filled, and any other notice
// leaves out the name and size. The headline goes in as loaded from the texts table, while the
// download name is escaped.
std::string NoticeLines(const Notice& notice, const std::string& decimalSeparator) {
    if (notice.aboutDownload) {
        return LoadText(notice.headline) + "<strong>" + HtmlLatin1(notice.downloadName) +
               "</strong> (" + Megabytes(notice, decimalSeparator) + ")" +
               DateAndTime(notice.when) + "<br>";
    }
    return "<strong>" + LoadText(notice.headline) + "</strong>" + DateAndTime(notice.when) +
           "<br>" + ServerLine(notice);
}

// Closes the body and the document that kHead opened, so it has to be the last line of the page.
std::string FooterLine() {
    return std::string("<br><font size=\"2\">") + LoadText(texts::FooterGeneratedBy) +
           "<a href=\"" + kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay +
           "</a></font><br></BODY></HTML>";
}

std::string Utf8Text(int id) {
    return LoadQText(id).toUtf8().toStdString();
}

// PlainUtf8 puts U+FFFD in place of control characters, so a line break inside a server name
// cannot split the line.
std::string PlainValue(const std::string& bytes) {
    return PlainUtf8(DecodeUtf8OrCp1252(bytes));
}

// The same date as the page writes it, in the language's format.
std::string PlainDateAndTime(const QDateTime& when) {
    return Utf8Text(texts::AlertOnDate) +
           when.toString(LoadQText(texts::DateFormat)).toUtf8().toStdString() +
           Utf8Text(texts::AlertAtTime) + when.toString(QStringLiteral("HH:mm")).toStdString();
}

// Shows a server under the same conditions as ServerLine, but adds no line at all when name and
// address are both empty.
void AppendServerText(std::vector<std::string>& text, const Notice& notice) {
    if (notice.serverName.empty() && notice.serverAddress.empty()) {
        return;
    }
    std::string line = Utf8Text(texts::Server) + PlainValue(notice.serverName);
    if (!notice.serverAddress.empty()) {
        line += " (" + PlainValue(notice.serverAddress) + ":" + PlainValue(notice.serverPort) + ")";
    }
    text.push_back(line);
}

void AppendNoticeText(std::vector<std::string>& text, const Notice& notice,
                      const std::string& decimalSeparator) {
    if (notice.aboutDownload) {
        text.push_back(Utf8Text(notice.headline) + PlainUtf8(notice.downloadName) + " (" +
                       Megabytes(notice, decimalSeparator) + ")" + PlainDateAndTime(notice.when));
        // Returning here keeps the server line away from download notices, as in NoticeLines.
        return;
    }
    text.push_back(Utf8Text(notice.headline) + PlainDateAndTime(notice.when));
    AppendServerText(text, notice);
}

}  // namespace

// A notice and its server share one element here: three notices give five elements with the head
// and footer, and an empty list still gives a complete page.
std::vector<std::string> Compose(const std::vector<Notice>& notices,
                                 const std::string& decimalSeparator) {
    std::vector<std::string> lines{kHead};
    for (const Notice& notice : notices) {
        lines.push_back(NoticeLines(notice, decimalSeparator));
    }
    lines.push_back(FooterLine());
    return lines;
}

}  // namespace alertmail

namespace alertmail {

// Here the server has an element of its own, so the count depends on the notices: one notice with
// a server gives four lines, namely headline, server, blank and footer.
std::vector<std::string> ComposeText(const std::vector<Notice>& notices,
                                     const std::string& decimalSeparator) {
    std::vector<std::string> text;
    for (const Notice& notice : notices) {
        AppendNoticeText(text, notice, decimalSeparator);
    }
    // Sets the footer apart from the notices; with no notices the text begins with this blank
    // line.
    text.push_back("");
    text.push_back(Utf8Text(texts::FooterGeneratedBy) + kProjectUrl);
    return text;
}

}  // namespace alertmail
