/*
 * Sends one message as a plain-text and an HTML alternative. BuildMessage makes the part tree in
 * message_ and the writer body_ that points into it; the header hook calls it, or the first
 * request for body data when there is no header block. From then on body_ holds the position in
 * the body, which BodySection reports.
 */
#include "mail/smtp/HtmlSmtpCli.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace {

std::string Hex8(std::uint32_t value) {
    std::array<char, 9> hex{};
    std::snprintf(hex.data(), hex.size(), "%08X", static_cast<unsigned>(value));
    return hex.data();
}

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
    // Ticks 4096 and random 255 end the boundary in "00001000_1.000000FF". The millisecond count
    // wraps after about 49.7 days; the random half still sets boundaries apart.
    boundary_ = "----=_NextPart_000_" + Hex8(static_cast<std::uint32_t>(ticks)) + "_1." + random;
}

void THtmlSmtpCli::BuildMessage() {
    body_.reset();  // it points into the message replaced here
    MakeBoundary();
    std::vector<mime::MimePart> alternatives;
    alternatives.push_back(mime::TextPart("text/plain", "utf-8", PlainText));
    alternatives.push_back(mime::TextPart("text/html", "iso-8859-1", HtmlText));
    message_ = mime::Multipart("alternative", boundary_, std::move(alternatives),
                               {"This is a multipart MIME formatted message."});
    body_.emplace(message_, mime::MimeWriter::Scope::Body);
}

void THtmlSmtpCli::PrepareMessage() {
    // Without this, the finished writer of the previous message would end the next body at once
    // when no header block is made.
    body_.reset();
}

// The client's header block says text/html; the message's own Content-Type takes its place.
void THtmlSmtpCli::DoProcessHeader(TStrings& HdrLines) {
    BuildMessage();
    mime::MergeHeaders(HdrLines, message_.headers);
    TCustomSmtpClient::DoProcessHeader(HdrLines);
}

THtmlSmtpBodySection THtmlSmtpCli::BodySection() const {
    if (!body_) {
        return hsPreamble;
    }
    if (body_->Done()) {
        return hsDone;
    }
    switch (body_->RootPart()) {
        case -1:
            return hsPreamble;
        case 0:
            return hsPlainText;
        default:
            return hsHtmlText;
    }
}

void THtmlSmtpCli::DoGetData(int, std::string& MsgLine, int, bool& More) {
    if (!body_) {
        BuildMessage();  // own headers: no header block was made
    }
    if (!body_->NextLine(MsgLine)) {
        More = false;
    }
}

std::uint64_t THtmlSmtpCli::BodySize() {
    // Replaces the message and restarts body_, so it must not run while Data is sending. A later
    // rebuild draws another boundary of equal length, 38 characters, which leaves the size
    // unchanged.
    BuildMessage();
    std::uint64_t size = 0;
    for (const std::string& header : message_.headers) {
        size += header.size() + 2;
    }
    mime::MimeWriter writer(message_, mime::MimeWriter::Scope::Body);
    std::string piece;
    for (bool more = true; more;) {
        piece.clear();
        more = writer.AppendWire(piece, 256 * 1024);
        size += piece.size();
    }
    return size;
}

// Takes the place of the base class's loop over DoGetData; false makes the data pump send the
// final ".".
bool THtmlSmtpCli::AppendBody(std::string& out, std::size_t budget) {
    if (!body_) {
        BuildMessage();
    }
    return body_->AppendWire(out, budget);
}
