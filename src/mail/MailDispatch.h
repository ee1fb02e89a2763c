#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/DnsQuery.h"
#include "mail/HtmlSmtpCli.h"

// What one cycle's mail needs.
struct MailRequest {
    QString sender;
    QString recipient;
    std::string subject;                      // Latin-1
    QString dnsServer;                        // ADDR or ADDR:PORT
    std::vector<std::string> report;          // the report buffer, Latin-1 lines
    std::vector<std::string> plainText = {};  // the same report as plain text, Latin-1 lines
};

// How a mail attempt ended.
struct MailOutcome {
    bool sent = false;
    QString text;  // "sent to HOST", or the failing step and the server's reply
};

// Mails the report: asks DNS for the recipient domain's mail exchangers and, once the answer
// is in, hands the report to them by SMTP, trying the exchangers by preference. Every attempt
// ends with exactly one OnOutcome; a failed one releases its connection so that the next
// cycle can mail again.
class MailDispatch : public QObject {
    Q_OBJECT
  public:
    explicit MailDispatch(QObject* parent = nullptr);
    ~MailDispatch() override;

    TDnsQuery DnsQuery1;
    THtmlSmtpCli HtmlSmtpCli1;

    // The mail exchanger used by the last attempt.
    QString Edit3 = QStringLiteral("Edit3");
    bool MailInProgress() const { return phase_ != Phase::Idle; }

    // Starts an attempt. Returns false (and raises OnBusy) when the previous dialogue is still
    // running. Throws for a request that cannot be started (no domain, bad DNS server).
    bool mail(MailRequest request);
    // Drops an attempt in progress; it ends with a "stopped" outcome.
    void Abort();

    // The SMTP port to use instead of "smtp" (tests and unusual networks).
    std::optional<std::uint16_t> SmtpPort;
    // How long a server may keep the connection after QUIT before it is dropped.
    std::chrono::milliseconds QuitGrace{std::chrono::seconds(10)};

    std::function<void(const MailOutcome&)> OnOutcome;
    std::function<void()> OnBusy;
    std::function<void(const QString&)> OnTrace;  // DNS summary and the SMTP dialogue

    void DnsQuery1RequestDone(TDnsQuery& Sender, std::uint16_t Error);
    void HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                 std::uint16_t ErrorCode);

  private:
    enum class Phase { Idle, Resolving, Sending, Closing };

    std::vector<std::string> Exchangers(QString& failure) const;
    void TryExchanger();
    void Fail(const QString& text);
    void Succeed();
    void Release();
    void End();
    void Trace(const QString& line);

    Phase phase_ = Phase::Idle;
    std::string domain_;
    std::vector<std::string> exchangers_;
    std::size_t exchanger_ = 0;
    MailOutcome outcome_;
    bool stopping_ = false;
    QTimer quitTimer_;
};
