/*
 * Writes a mail with a text and an HTML part line by line as the base client asks for it.
 * DoProcessHeader makes a new boundary and resets the position, so it has to run before the body
 * lines are fetched. DoGetData then walks bodySection_ from preamble through both texts to hsDone,
 * and the producers turn the running line number into an offset within their section. A producer
 * with nothing left enters the next section and returns false, so the same line number is tried
 * there.
 */
#include "mail/HtmlSmtpCli.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "mail/QuotedPrintable.h"

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Hex8(std::uint32_t value) {
    // Eight digits and the closing null; 255 gives "000000FF".
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08X", static_cast<unsigned>(value));
    return hex.data();
}

bool IsContentTypeLine(const std::string& line) {
    static const std::string kTitle = "content-type:";
    // The length test comes first because std::equal would read past the end of a shorter line.
    return line.size() >= kTitle.size() &&
           std::equal(kTitle.begin(), kTitle.end(), line.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

constexpr std::size_t kQuotedPrintableLineLength = 76;  // RFC 2045 section 6.7

}  // namespace

THtmlSmtpCli::THtmlSmtpCli(QObject* owner) : TSmtpCli(owner), random_(std::random_device{}()) {
    SetContentType(smtpHtml);
}

void THtmlSmtpCli::MakeBoundary() {
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const std::string random =
        Hex8(std::uniform_int_distribution<std::uint32_t>(0, 2147483646)(random_));
    // The tick count keeps its low 32 bits and so repeats after about 49.7 days; the random part
    // separates messages begun in the same millisecond. Quoted-printable text cannot contain "=_",
    // so no encoded line can look like this boundary.
    boundary_ = "----=_NextPart_000_" + Hex8(static_cast<std::uint32_t>(ticks)) + "_1." + random;
}

void THtmlSmtpCli::DoProcessHeader(TStrings& HdrLines) {
    EnterSection(hsPreamble, 0);
    MakeBoundary();
    const auto found = std::find_if(HdrLines.begin(), HdrLines.end(), IsContentTypeLine);
    // The boundary contains "=", which a MIME parameter may hold only inside quotes.
    if (found != HdrLines.end()) {
        *found = "Content-Type: multipart/alternative; boundary=" + Quoted(boundary_);
    }
    TCustomSmtpClient::DoProcessHeader(HdrLines);
}

void THtmlSmtpCli::EnterSection(THtmlSmtpBodySection section, int lineNum) {
    bodySection_ = section;
    // The number of the last line before the section, so that lineNum - sectionStart_ counts from
    // 1.
    sectionStart_ = lineNum;
    textLine_ = 0;
    textPosition_ = 0;
    textEnd_ = 0;
}

void THtmlSmtpCli::DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) {
    MsgLine.clear();
    bool written = false;
    // A change of section writes nothing, hence the loop: it goes on until some section fills
    // MsgLine or hsDone is reached.
    while (!written && bodySection_ != hsDone) {
        switch (bodySection_) {
            case hsPreamble:
                written = ProducePreambleLine(LineNum, MsgLine);
                break;
            case hsPlainText:
                written =
                    ProduceTextLine(PlainText,
                                    {"", "--" + boundary_,
                                     "Content-Type: text/html; charset=" + Quoted(htmlCharSet_),
                                     "Content-Transfer-Encoding: quoted-printable", ""},
                                    hsHtmlText, LineNum, MsgLine, MaxLen);
                break;
            case hsHtmlText:
                written = ProduceTextLine(HtmlText, {"", "--" + boundary_ + "--"}, hsDone, LineNum,
                                          MsgLine, MaxLen);
                break;
            case hsDone:
                break;
        }
    }
    if (bodySection_ == hsDone) {
        More = false;
    }
}

bool THtmlSmtpCli::ProducePreambleLine(int lineNum, std::string& msgLine) {
    const std::array<std::string, 6> lines = {
        "This is a multipart MIME formatted message.",
        "",
        "--" + boundary_,
        "Content-Type: text/plain; charset=" + Quoted(plainCharSet_),
        "Content-Transfer-Encoding: quoted-printable",
        ""};
    const int k = lineNum - sectionStart_;
    if (k >= 1 && k <= static_cast<int>(lines.size())) {
        msgLine = lines[static_cast<std::size_t>(k - 1)];
        return true;
    }
    EnterSection(hsPlainText, lineNum - 1);
    return false;
}

// One wire line of a text section: the encoded source lines (a long one over several wire
// lines joined by soft breaks), then the section's closing lines, then the next section.
bool THtmlSmtpCli::ProduceTextLine(const TStrings& text, const TStrings& trailer,
                                   THtmlSmtpBodySection next, int lineNum, std::string& msgLine,
                                   int maxLen) {
    if (textEnd_ == 0) {
        if (textLine_ < text.size()) {
            const std::string& source = text[textLine_];
            const std::size_t maxLength =
                std::min(kQuotedPrintableLineLength, static_cast<std::size_t>(maxLen));
            msgLine = NextQuotedPrintableLine(source, textPosition_, maxLength);
            // An empty source line meets this at once and takes one wire line; a long one stays
            // current until its last byte is encoded.
            if (textPosition_ >= source.size()) {
                ++textLine_;
                textPosition_ = 0;
            }
            return true;
        }
        textEnd_ = lineNum - 1;
    }
    const int k = lineNum - textEnd_;
    if (k >= 1 && k <= static_cast<int>(trailer.size())) {
        msgLine = trailer[static_cast<std::size_t>(k - 1)];
        return true;
    }
    EnterSection(next, lineNum - 1);
    return false;
}
