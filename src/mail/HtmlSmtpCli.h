#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "mail/SmtpCli.h"

enum THtmlSmtpBodySection : std::uint8_t { hsPreamble, hsPlainText, hsHtmlText, hsImages, hsDone };

// Sends PlainText and HtmlText as a multipart/related message holding a multipart/alternative
// with a text/plain and a text/html part, both quoted-printable. Each message gets boundaries
// of its own.
class THtmlSmtpCli : public TSmtpCli {
  public:
    explicit THtmlSmtpCli(QObject* owner = nullptr);

    // Lines of Latin-1 bytes; assigning a list copies it.
    TStrings PlainText;
    TStrings HtmlText;

    const std::string& OuterBoundary() const { return outerBoundary_; }
    const std::string& InnerBoundary() const { return innerBoundary_; }
    THtmlSmtpBodySection BodySection() const { return bodySection_; }
    const std::string& HtmlCharSet() const { return htmlCharSet_; }
    int SectionStart() const { return sectionStart_; }
    int ImageNumber() const { return imageNumber_; }

  protected:
    void PrepareMessage() override {}
    void DoProcessHeader(TStrings& HdrLines) override;
    void DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) override;
    virtual void MakeBoundaries();

  private:
    bool ProducePreambleLine(int lineNum, std::string& msgLine);
    bool ProduceTextLine(const TStrings& text, const TStrings& trailer, THtmlSmtpBodySection next,
                         int lineNum, std::string& msgLine, int maxLen);
    bool ProduceImagesLine(int lineNum, std::string& msgLine);
    void EnterSection(THtmlSmtpBodySection section, int lineNum);

    std::string outerBoundary_;
    std::string innerBoundary_;
    THtmlSmtpBodySection bodySection_ = hsPreamble;
    std::string htmlCharSet_ = "iso-8859-1";
    int sectionStart_ = 0;
    int imageNumber_ = 0;
    // Where the current text section stands: source line, byte in it, and the line number
    // after which the section's closing lines begin (0 while text lines remain).
    std::size_t textLine_ = 0;
    std::size_t textPosition_ = 0;
    int textEnd_ = 0;
    std::mt19937 random_;
};
