#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/MailAdvice.h"
#include "mail/SecretSource.h"
#include "mail/SubmissionSettings.h"
#include "mail/dispatch/Outcome.h"
#include "mail/dispatch/SmtpSession.h"
#include "mail/dns/DnsQuery.h"
#include "mail/smtp/HtmlSmtpCli.h"
#include "platform/TextLines.h"
#include "platform/Timers.h"

// What one cycle's mail needs.
struct MailRequest {
    QString sender;
    QString recipient;
    std::string subject;       // Latin-1
    QString dnsServer;         // ADDR or ADDR:PORT (direct delivery only)
    TextLines report;          // the report buffer, Latin-1 lines
    TextLines plainText = {};  // the same report as plain text, UTF-8 lines
    // How the mail leaves (empty server: direct delivery). Unset: as the program's settings say
    // when the mail starts (the polling cycle fills it in); the dispatch takes it as direct.
    std::optional<SubmissionSettings> submission = std::nullopt;
    // The login's password (UTF-8) for this mail only, instead of asking Secrets (an empty one
    // counts as none). Never logged.
    std::optional<std::string> password = std::nullopt;
    // Hears each step of this mail as it begins, until its outcome.
    std::function<void(MailStep)> onStep = nullptr;
    // The server took this mail (250 after DATA): told at once, before QUIT, which is only a
    // courtesy; a crash while the server answers it slowly must not send the mail again.
    std::function<void()> onAccepted = nullptr;
};

// Mails the report. Without a submission server: asks DNS for the recipient domain's mail
// exchangers and hands the report to them by SMTP, by preference, with TLS where offered.
// With one: logs in to it (TLS required unless the user chose none) and hands it the report.
// Every attempt ends with exactly one OnOutcome; a failed one releases its connection so that
// the next cycle can mail again. Whether a mail may go again is the outcome's to say.
//
// The attempt waits for one event at a time (State, changed by Await only): the password, the
// exchangers (ChooseExchangers), then each SMTP session with one host (SmtpSession, its QUIT
// included), whose ends AttemptJudge weighs into the one outcome.
class MailDispatch : public QObject {
    Q_OBJECT
  public:
    // |timers|: where every wait of the mail is timed: the DNS retransmissions and give-up,
    // the SMTP step deadlines and the QUIT grace.
    explicit MailDispatch(TimerSource& timers = SystemTimers(), QObject* parent = nullptr);
    ~MailDispatch() override;

    TDnsQuery DnsQuery1;
    THtmlSmtpCli HtmlSmtpCli1;

    // The mail exchanger (or submission server) used by the last attempt.
    QString Edit3 = QStringLiteral("Edit3");
    // The largest mail a submission server took at its last EHLO (its SIZE, 0: no fixed
    // limit); none before it was reached, or when it names no SIZE.
    std::optional<std::uint64_t> SizeOffered(const std::string& server) const;
    bool MailInProgress() const { return state_ != State::Idle; }

    // Starts an attempt. Returns false (and raises
    // OnBusy) when the previous dialogue is still running. Throws for a request that cannot
    // be started (no domain, bad DNS server).
    bool mail(MailRequest request);
    // Drops an attempt in progress (it ends with a "stopped" outcome) .
    void Abort();

    // Where the submission password comes from (not owned). Without one a login cannot be made.
    SecretSource* Secrets = nullptr;
    // Where an OAuth 2 login's access token comes from (not owned).
    AccessTokenSource* Tokens = nullptr;
    // The SMTP port for direct delivery instead of "smtp" (tests and unusual networks).
    std::optional<std::uint16_t> SmtpPort;
    // How long a server may keep the connection after QUIT before it is dropped.
    std::chrono::milliseconds QuitGrace{std::chrono::seconds(10)};
    // How long a whole attempt may take, in the program's minutes: after it, the attempt ends
    // for now (the steps' own waits add up to hours over several exchangers).
    std::chrono::minutes AttemptLimit{15};
    // How long an exchanger may take to greet in direct delivery, before the next one is
    // tried.
    std::chrono::minutes DirectGreeting{1};
    // How long the user's own server may take to greet. It greets at once; one silent this
    // long waits for something else (a TLS handshake, on a port of implicit TLS), which the
    // advice then says.
    std::chrono::milliseconds SubmissionGreeting{std::chrono::seconds(12)};
    // The length of a minute for the SMTP timeouts (tests shorten it).
    void SetMinuteLength(std::chrono::milliseconds minute);

    std::function<void(const MailOutcome&)> OnOutcome;
    std::function<void()> OnBusy;
    std::function<void(const QString&)> OnTrace;  // DNS summary and the SMTP dialogue

    // The components' completions.
    void DnsQuery1RequestDone(TDnsQuery& Sender, const MailError& Error);
    void HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                 const MailError& Error);

  private:
    // What the attempt waits for; one handler each. Await is the only place it changes.
    enum class State {
        Idle,
        AwaitSecret,   // the submission password from Secrets
        AwaitToken,    // the access token from Tokens
        AwaitMx,       // the DNS answer for the recipient's domain
        AwaitSession,  // the end of the SMTP session with one host (its QUIT included)
        AwaitLoop,     // an end decided before anything started, told from the event loop
        AwaitStop,     // a stopped attempt's end, after the dropped connection's completions
    };
    static const char* StateName(State state);
    void Await(State state);

    // The handler of |awaited|'s answer, called from the event loop; a late answer (of an
    // earlier attempt, or after the wait ended) is dropped.
    template <typename Result>
    std::function<void(Result)> AnswerLater(State awaited,
                                            void (MailDispatch::*handler)(const Result&));
    void OnSecret(const SecretResult& result);
    void OnToken(const TokenResult& result);
    void FetchToken();
    void FailWithoutLoginSource();
    void OnMx(const MailError& failure);
    void OnSession(const SessionEnd& end);

    void StartAttempt();
    void ConnectToSubmissionServer();
    void TryExchanger();
    void StartSession();
    void Fail(OutcomeKind kind, const QString& text, MailError error);
    void OnAttemptDeadline();
    // Waiting for the password, the access token or the exchangers: nothing to close.
    bool AwaitsAnswer() const;
    // Ends the attempt now: a wait for an answer at once, a session from the event loop as
    // |then| (after the dropped client's completions).
    void Interrupt(State then);
    std::chrono::milliseconds InProgramMinutes(std::chrono::milliseconds span) const;
    void EndSoon(State state);
    void End(bool stopped = false);
    void Trace(const QString& line) const;
    void Step(MailStep step);

    State state_ = State::Idle;
    SmtpSession session_;
    SessionPlan plan_;  // the current session's
    AttemptJudge judge_;
    SubmissionSettings submission_;
    std::optional<std::string> givenPassword_;  // the request's own, kept for its attempt only
    std::function<void(MailStep)> onStep_;
    std::function<void()> onAccepted_;
    std::optional<MailStep> lastStep_;
    std::string domain_;
    QString dnsServer_;
    std::vector<std::string> exchangers_;
    std::size_t exchanger_ = 0;
    std::uint64_t attempt_ = 0;  // tells a late answer of an earlier attempt from this one
    TSmtpTimeouts baseTimeouts_;
    TSmtpTimeouts scaledTimeouts_;
    std::chrono::milliseconds minute_{std::chrono::minutes(1)};
    std::unique_ptr<SingleShotTimer> attemptTimer_;
    std::map<std::string, std::optional<std::uint64_t>> sizeOffers_;
};
