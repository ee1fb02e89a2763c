#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "mail/message/MimePart.h"
#include "mail/smtp/SmtpCli.h"
#include "platform/TextLines.h"

enum THtmlSmtpBodySection : std::uint8_t { hsPreamble, hsPlainText, hsHtmlText, hsDone };

// Sends PlainText and HtmlText as a multipart/alternative message: a text/plain part in UTF-8
// (names outside Latin-1 survive there) and a text/html part in Latin-1, both
// quoted-printable. Nothing is ever embedded (attachments are refused), so there is no
// multipart/related around them. Each message gets a boundary of its own.
//
// The message is a tree of parts (mail/message/MimePart.h) built when the header block is
// made; its body goes to the data pump as wire bytes, written once from the texts.
class THtmlSmtpCli : public TSmtpCli {
  public:
    explicit THtmlSmtpCli(QObject* owner = nullptr);

    // Lines of UTF-8 (PlainText) and Latin-1 (HtmlText) bytes; assigning a list copies it.
    // The message being sent refers to them: they stay as they are until it is out.
    TextLines PlainText;
    TextLines HtmlText;

    const std::string& Boundary() const { return boundary_; }
    THtmlSmtpBodySection BodySection() const;
    // The message of the current (or last) Data.

  protected:
    void PrepareMessage() override;
    void DoProcessHeader(TStrings& HdrLines) override;
    // One body line per call, in order (LineNum is not needed to find it).
    void DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) override;
    bool AppendBody(std::string& out, std::size_t budget) override;
    // Written once without being kept: the message as Data sends it, with its own headers.
    std::uint64_t BodySize() override;
    virtual void MakeBoundary();

  private:
    void BuildMessage();

    std::string boundary_;
    mime::MimePart message_;
    std::optional<mime::MimeWriter> body_;
    std::mt19937 random_;
};
