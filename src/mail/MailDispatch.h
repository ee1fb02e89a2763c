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

// The parts of an attempt a user may watch go by, in this order; a part that does not apply
// (no TLS, no login) is left out.
enum class MailStep { Connecting, Encrypting, Authenticating, Sending };

// What one cycle's mail needs.
struct MailRequest {
    QString sender;
    QString recipient;
    std::string subject;                      // Latin-1
    QString dnsServer;                        // ADDR or ADDR:PORT (direct delivery only)
    std::vector<std::string> report;          // the report buffer, Latin-1 lines
    std::vector<std::string> plainText = {};  // the same report as plain text, UTF-8 lines
    // How the mail leaves (empty server: direct delivery). Unset: as the program's settings say
    // when the mail starts (the polling cycle fills it in); the dispatch takes it as direct.
    std::optional<SubmissionSettings> submission = std::nullopt;
    // The login's password (UTF-8) for this mail only, instead of asking Secrets (an empty one
    // counts as none). Never logged.
    std::optional<std::string> password = std::nullopt;
    // Hears each step of this mail as it begins, until its outcome.
    std::function<void(MailStep)> onStep = nullptr;
};

// What kind of end an attempt had, which decides whether the same mail goes again.
enum class OutcomeKind {
    Accepted,   // a server took the mail (250 after DATA)
    Transient,  // 4xx, no or late answer from DNS or the server, refused or broken connection,
                // a TLS handshake that did not finish: the same mail may go later
    Permanent,  // 5xx, a domain that does not exist or takes no mail: it never will
    Config,     // a setting must change first: certificate refused, no password, login refused
    Stopped,    // the program stopped the attempt: nothing was decided about the mail
};

// How a mail attempt ended.
struct MailOutcome {
    bool sent = false;
    // "sent to HOST", or the failing step and the server's reply, followed on the next line by
    // advice when the failure is a common one.
    QString text;
    // Every server refused for now (4xx) and none for good: the same mail may go again later.
    bool refusedForNow = false;
    // Set by whoever sends it again: how long until then.
    std::optional<std::chrono::milliseconds> retryIn = std::nullopt;
    OutcomeKind kind = OutcomeKind::Permanent;
    int code = 0;  // the server's reply code of the failure, 0 when no server answered
    // The text without advice, and what advice is chosen by: text is these with the advice
    // that names config.ini keys; OutcomeText says it for the window.
    QString reason = {};
    std::optional<FailureFacts> facts = std::nullopt;
};

// The outcome as a user reads it: the reason, then advice naming settings as |naming| says.
QString OutcomeText(const MailOutcome& outcome, SettingNaming naming);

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

    // Starts an attempt. Returns false (and raises
    // OnBusy) when the previous dialogue is still running. Throws for a request that cannot
    // be started (no domain, bad DNS server).
    bool mail(MailRequest request);
    // Drops an attempt in progress (it ends with a "stopped" outcome) .
    void Abort();

    // Where the submission password comes from (not owned). Without one a login cannot be made.
    SecretSource* Secrets = nullptr;
    // The SMTP port for direct delivery instead of "smtp" (tests and unusual networks).
    std::optional<std::uint16_t> SmtpPort;
    // How long a server may keep the connection after QUIT before it is dropped.
    std::chrono::milliseconds QuitGrace{std::chrono::seconds(10)};
    // The length of a minute for the SMTP timeouts (tests shorten it).
    void SetMinuteLength(std::chrono::milliseconds minute);

    std::function<void(const MailOutcome&)> OnOutcome;
    std::function<void()> OnBusy;
    std::function<void(const QString&)> OnTrace;  // DNS summary and the SMTP dialogue

    void DnsQuery1RequestDone(TDnsQuery& Sender, std::uint16_t Error);
    void HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                 std::uint16_t ErrorCode);

  private:
    enum class Phase { Idle, FetchingSecret, Resolving, Sending, Switching, Closing };

    void StartAttempt();
    void PasswordFetched(const SecretResult& result);
    void ConnectToSubmissionServer();
    std::vector<std::string> Exchangers(QString& failure, OutcomeKind& kind) const;
    void TryExchanger();
    void NextStep(TSmtpRequest done);
    void AfterEhlo();
    void HandleFailure(TSmtpRequest step, std::uint16_t error);
    bool TryClearTextAfterTls(TSmtpRequest step, std::uint16_t error);
    void LeaveExchanger();
    void QuitThen(Phase phase, std::function<void()> next);
    FailureFacts FactsOf(TSmtpRequest step, std::uint16_t error, int replyCode) const;
    QString Reason(TSmtpRequest step, std::uint16_t error) const;
    int ReplyCodeOf(TSmtpRequest step, std::uint16_t error) const;
    void Fail(OutcomeKind kind, const QString& text,
              const std::optional<FailureFacts>& facts = std::nullopt, int code = 0);
    bool TlsTimedOut(TSmtpRequest step, std::uint16_t error) const;
    void FailSoon(OutcomeKind kind, const QString& text);
    void Succeed();
    void Release();
    void End();
    void Trace(const QString& line) const;
    void Step(MailStep step);

    Phase phase_ = Phase::Idle;
    SubmissionSettings submission_;
    std::string password_;
    std::optional<std::string> givenPassword_;  // the request's own, kept for its attempt only
    std::function<void(MailStep)> onStep_;
    std::optional<MailStep> lastStep_;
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
    std::uint64_t attempt_ = 0;  // tells a late answer of an earlier attempt from this one
    TSmtpTimeouts baseTimeouts_;
};
