#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/DnsQuery.h"
#include "mail/HtmlSmtpCli.h"
#include "mail/MailAdvice.h"
#include "mail/SecretSource.h"
#include "mail/SubmissionSettings.h"

// What one cycle's mail needs.
struct MailRequest {
    QString sender;
    QString recipient;
    std::string subject;                      // Latin-1
    QString dnsServer;                        // ADDR or ADDR:PORT (direct delivery only)
    std::vector<std::string> report;          // the report buffer, Latin-1 lines
    std::vector<std::string> plainText = {};  // the same report as plain text, Latin-1 lines
    SubmissionSettings submission{};          // how the mail leaves (empty server: direct delivery)
};

// How a mail attempt ended.
struct MailOutcome {
    bool sent = false;
    // "sent to HOST", or the failing step and the server's reply, followed on the next line by
    // advice when the failure is a common one.
    QString text;
    // Set when every server refused for now (4xx): the same mail goes again after this long
    // unless a new one replaces it first.
    std::optional<std::chrono::milliseconds> retryIn;
};

// Mails the report. Without a submission server: asks DNS for the recipient domain's mail
// exchangers and hands the report to them by SMTP, by preference, with TLS where offered.
// With one: logs in to it (TLS required unless the user chose none) and hands it the report.
// Every attempt ends with exactly one OnOutcome; a failed one releases its connection so that
// the next cycle can mail again. A mail refused for now by every server is sent again later.
class MailDispatch : public QObject {
    Q_OBJECT
  public:
    explicit MailDispatch(QObject* parent = nullptr);
    ~MailDispatch() override;

    TDnsQuery DnsQuery1;
    THtmlSmtpCli HtmlSmtpCli1;

    // The mail exchanger (or submission server) used by the last attempt.
    QString Edit3 = QStringLiteral("Edit3");
    bool MailInProgress() const { return phase_ != Phase::Idle; }
    bool RetryPending() const { return retryTimer_.isActive(); }

    // Starts an attempt; a mail waiting for its retry is replaced. Returns false (and raises
    // OnBusy) when the previous dialogue is still running. Throws for a request that cannot
    // be started (no domain, bad DNS server).
    bool mail(MailRequest request);
    // Drops an attempt in progress (it ends with a "stopped" outcome) and any pending retry.
    void Abort();

    // Where the submission password comes from (not owned). Without one a login cannot be made.
    SecretSource* Secrets = nullptr;
    // The SMTP port for direct delivery instead of "smtp" (tests and unusual networks).
    std::optional<std::uint16_t> SmtpPort;
    // How long a server may keep the connection after QUIT before it is dropped.
    std::chrono::milliseconds QuitGrace{std::chrono::seconds(10)};
    // Minutes to wait before each new try of a mail refused for now (RFC 5321 4.5.4.1); empty:
    // never try again.
    std::vector<int> RetryMinutes{5, 15};
    // The length of a minute for the retries and the SMTP timeouts (tests shorten it).
    void SetMinuteLength(std::chrono::milliseconds minute);

    std::function<void(const MailOutcome&)> OnOutcome;
    std::function<void()> OnBusy;
    std::function<void(const QString&)> OnTrace;  // DNS summary and the SMTP dialogue
    std::function<void(const QString&)> OnRetry;  // a waiting mail is being sent again

    void DnsQuery1RequestDone(TDnsQuery& Sender, std::uint16_t Error);
    void HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                 std::uint16_t ErrorCode);

  private:
    enum class Phase { Idle, FetchingSecret, Resolving, Sending, Switching, Closing };

    void StartAttempt();
    void PasswordFetched(const SecretResult& result);
    void ConnectToSubmissionServer();
    std::vector<std::string> Exchangers(QString& failure) const;
    void TryExchanger();
    void NextStep(TSmtpRequest done);
    void AfterEhlo();
    void HandleFailure(TSmtpRequest step, std::uint16_t error);
    bool TryClearTextAfterTls(TSmtpRequest step, std::uint16_t error);
    void LeaveExchanger();
    FailureFacts FactsOf(TSmtpRequest step, std::uint16_t error, int replyCode) const;
    QString Reason(TSmtpRequest step, std::uint16_t error) const;
    int ReplyCodeOf(TSmtpRequest step, std::uint16_t error) const;
    void Fail(const QString& text, const QString& advice = {});
    void FailSoon(const QString& text);
    void Succeed();
    void Release();
    void End();
    void ScheduleRetry();
    void Retry();
    void Trace(const QString& line);

    Phase phase_ = Phase::Idle;
    SubmissionSettings submission_;
    std::string password_;
    std::string domain_;
    QString dnsServer_;
    std::vector<std::string> exchangers_;
    std::size_t exchanger_ = 0;
    bool clearTextOnly_ = false;  // this exchanger's TLS failed: once more without it
    bool sawTemporary_ = false;   // a server refused for now (4xx)
    bool sawPermanent_ = false;   // a server refused the mail for good (5xx after the greeting)
    bool everyoneSilent_ = true;  // no exchanger answered at all
    MailOutcome outcome_;
    bool stopping_ = false;
    QTimer quitTimer_;
    QTimer retryTimer_;
    std::size_t retriesDone_ = 0;
    std::uint64_t attempt_ = 0;  // tells a late answer of an earlier attempt from this one
    std::chrono::milliseconds minute_{std::chrono::minutes(1)};
    TSmtpTimeouts baseTimeouts_;
};
