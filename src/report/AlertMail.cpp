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
constexpr const char* kRed = "<font color=\"#FF0000\">";
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

std::string OutsideValue(const std::string& bytes) {
    return HtmlLatin1(DecodeUtf8OrCp1252(bytes));
}

// " el 16/12/2026 a las 14:03": digits and separators only, whatever the locale.
std::string DateAndTime(const QDateTime& when) {
    return LoadText(texts::AlertOnDate) +
           when.toString(LoadQText(texts::DateFormat)).toStdString() +
           LoadText(texts::AlertAtTime) + when.toString(QStringLiteral("HH:mm")).toStdString();
}

std::string ServerLine(const AlertEvent& event) {
    if (event.serverName.empty() && event.serverAddress.empty()) {
        return {};
    }
    std::string line = LoadText(texts::Server) + kRed + OutsideValue(event.serverName) + "</font>";
    if (!event.serverAddress.empty()) {
        line += " (<em>" + OutsideValue(event.serverAddress) + ":" +
                OutsideValue(event.serverPort) + "</em>)";
    }
    return line + "<br>";
}

std::string StateLine(int text, const AlertEvent& event) {
    return "<strong>" + LoadText(text) + "</strong>" + DateAndTime(event.when) + "<br>";
}

std::string EventLines(const AlertEvent& event, const std::string& decimalSeparator) {
    switch (event.kind) {
        case AlertKind::Completed:
            return LoadText(texts::AlertCompleted) + "<strong>" + HtmlLatin1(event.downloadName) +
                   "</strong> (" +
                   statusreport::FormatHundredths(
                       static_cast<double>(event.downloadSize) / kBytesPerMegabyte,
                       decimalSeparator) +
                   " " + LoadText(texts::UnitMb) + ")" + DateAndTime(event.when) + "<br>";
        case AlertKind::Disconnected:
            return StateLine(texts::AlertDisconnected, event) + ServerLine(event);
        case AlertKind::Reconnected:
            return StateLine(texts::AlertReconnected, event) + ServerLine(event);
        case AlertKind::Silent:
            return StateLine(texts::AlertSilent, event);
        case AlertKind::Responding:
            return StateLine(texts::AlertResponding, event);
    }
    return {};
}

std::string FooterLine() {
    return std::string("<br><font size=\"2\">") + LoadText(texts::FooterGeneratedBy) +
           "<a href=\"" + kProjectUrl + "\" target=\"_blank\">" + kProjectUrlDisplay +
           "</a></font><br></BODY></HTML>";
}

std::string Utf8Text(int id) {
    return LoadQText(id).toUtf8().toStdString();
}

std::string PlainValue(const std::string& bytes) {
    return PlainUtf8(DecodeUtf8OrCp1252(bytes));
}

std::string PlainDateAndTime(const QDateTime& when) {
    return Utf8Text(texts::AlertOnDate) +
           when.toString(QStringLiteral("dd/MM/yyyy")).toStdString() +
           Utf8Text(texts::AlertAtTime) + when.toString(QStringLiteral("HH:mm")).toStdString();
}

void AppendServerText(std::vector<std::string>& text, const AlertEvent& event) {
    if (event.serverName.empty() && event.serverAddress.empty()) {
        return;
    }
    std::string line = Utf8Text(texts::Server) + PlainValue(event.serverName);
    if (!event.serverAddress.empty()) {
        line += " (" + PlainValue(event.serverAddress) + ":" + PlainValue(event.serverPort) + ")";
    }
    text.push_back(line);
}

void AppendEventText(std::vector<std::string>& text, const AlertEvent& event,
                     const std::string& decimalSeparator) {
    switch (event.kind) {
        case AlertKind::Completed:
            text.push_back(
                Utf8Text(texts::AlertCompleted) + PlainUtf8(event.downloadName) + " (" +
                statusreport::FormatHundredths(
                    static_cast<double>(event.downloadSize) / kBytesPerMegabyte, decimalSeparator) +
                " " + LoadText(texts::UnitMb) + ")" + PlainDateAndTime(event.when));
            return;
        case AlertKind::Disconnected:
            text.push_back(Utf8Text(texts::AlertDisconnected) + PlainDateAndTime(event.when));
            AppendServerText(text, event);
            return;
        case AlertKind::Reconnected:
            text.push_back(Utf8Text(texts::AlertReconnected) + PlainDateAndTime(event.when));
            AppendServerText(text, event);
            return;
        case AlertKind::Silent:
            text.push_back(Utf8Text(texts::AlertSilent) + PlainDateAndTime(event.when));
            return;
        case AlertKind::Responding:
            text.push_back(Utf8Text(texts::AlertResponding) + PlainDateAndTime(event.when));
            return;
    }
}

}  // namespace

const std::string& Subject(AlertKind kind) {
    switch (kind) {
        case AlertKind::Completed:
            return LoadText(texts::AlertSubjectCompleted);
        case AlertKind::Disconnected:
            return LoadText(texts::AlertSubjectDisconnected);
        case AlertKind::Reconnected:
            return LoadText(texts::AlertSubjectReconnected);
        case AlertKind::Silent:
            return LoadText(texts::AlertSubjectSilent);
        case AlertKind::Responding:
            return LoadText(texts::AlertSubjectResponding);
    }
    return LoadText(texts::AlertSubjectCompleted);
}

std::vector<std::string> Compose(const std::vector<AlertEvent>& events,
                                 const std::string& decimalSeparator) {
    std::vector<std::string> lines{kHead};
    for (const AlertEvent& event : events) {
        lines.push_back(EventLines(event, decimalSeparator));
    }
    lines.push_back(FooterLine());
    return lines;
}

}  // namespace alertmail

namespace alertmail {

std::vector<std::string> ComposeText(const std::vector<AlertEvent>& events,
                                     const std::string& decimalSeparator) {
    std::vector<std::string> text;
    for (const AlertEvent& event : events) {
        AppendEventText(text, event, decimalSeparator);
    }
    text.push_back("");
    text.push_back(Utf8Text(texts::FooterGeneratedBy) + kProjectUrl);
    return text;
}

}  // namespace alertmail
