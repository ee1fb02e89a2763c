#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "mail/SmtpCli.h"

enum THtmlSmtpBodySection : std::uint8_t { hsPreamble, hsPlainText, hsHtmlText, hsDone };

// Sends PlainText and HtmlText as a multipart/alternative message: a text/plain part in UTF-8
// (names outside Latin-1 survive there) and a text/html part in Latin-1, both
// quoted-printable. Nothing is ever embedded
// (attachments are refused), so there is no multipart/related around them. Each message gets
// a boundary of its own.
class THtmlSmtpCli : public TSmtpCli {
  public:
    explicit THtmlSmtpCli(QObject* owner = nullptr);

    // Lines of UTF-8 (PlainText) and Latin-1 (HtmlText) bytes; assigning a list copies it.
    TStrings PlainText;
    TStrings HtmlText;

    const std::string& Boundary() const { return boundary_; }
    THtmlSmtpBodySection BodySection() const { return bodySection_; }

  protected:
    void PrepareMessage() override {}
    void DoProcessHeader(TStrings& HdrLines) override;
    void DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) override;
    virtual void MakeBoundary();

  private:
    bool ProducePreambleLine(int lineNum, std::string& msgLine);
    bool ProduceTextLine(const TStrings& text, const TStrings& trailer, THtmlSmtpBodySection next,
                         int lineNum, std::string& msgLine, int maxLen);
    void EnterSection(THtmlSmtpBodySection section, int lineNum);

    std::string boundary_;
    THtmlSmtpBodySection bodySection_ = hsPreamble;
    const std::string htmlCharSet_ = "iso-8859-1";
    const std::string plainCharSet_ = "utf-8";
    int sectionStart_ = 0;
    // Where the current text section stands: source line, byte in it, and the line number
    // after which the section's closing lines begin (0 while text lines remain).
    std::size_t textLine_ = 0;
    std::size_t textPosition_ = 0;
    int textEnd_ = 0;
    std::mt19937 random_;
};
