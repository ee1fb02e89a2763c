#pragma once

#include <string>

#include "mail/smtp/SmtpProt.h"

// The SMTP client with its own simple message assembly: MailMessage as a plain-text body.
// Attachments (EmailFiles) are checked when set but cannot be sent: Data refuses them rather
// than sending a message without them.
class TSmtpCli : public TCustomSmtpClient {
  public:
    explicit TSmtpCli(QObject* owner = nullptr);

    const TStrings& EmailFiles() const { return emailFiles_; }
    // Keeps each trimmed, non-empty name; throws SmtpException("File not found '<name>'").
    void SetEmailFiles(const TStrings& files);

    // Runs PrepareMessage, then the client's Data.
    void Data() override;

  protected:
    virtual void PrepareMessage();
    void DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) override;

  private:
    TStrings pendingLines_;
    TStrings emailFiles_;
};
