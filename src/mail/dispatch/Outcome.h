#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

#include "mail/MailAdvice.h"
#include "mail/MailError.h"
#include "mail/SubmissionSettings.h"
#include "mail/dispatch/SmtpSession.h"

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
    // The failure that decided the outcome (none when sent).
    MailError error = {};
    // No fault of the mail: the account must be connected again first. The mail waits (in the
    // outbox) and goes again on the schedule of a transient failure.
    bool waitsForSignIn = false;
    // The same was told about an earlier attempt, and nothing changed since.
    bool toldBefore = false;
};

// The outcome as a user reads it: the reason, then advice naming settings as |naming| says.
QString OutcomeText(const MailOutcome& outcome, SettingNaming naming);

// The name of an SMTP request as the reasons say it ("RCPT TO", "conexión").
QString StepName(TSmtpRequest request);

// Judges one attempt from the ends of its sessions: which kind of end it had, whether the
// next exchanger may do better, and the outcome's words. The first failure judged is the one
// told; later ones only count towards whether every server refused for now.
class AttemptJudge {
  public:
    AttemptJudge() = default;
    AttemptJudge(const SubmissionSettings& submission, std::uint16_t directPort)
        : submission_(submission), directPort_(directPort) {}

    // A session's end: counts it, and says whether another exchanger is worth a try (direct
    // delivery only; a failure of this side, never).
    bool Count(const SessionEnd& end);
    // A server greeted: advice about nobody answering no longer applies.
    void Greeted() { everyoneSilent_ = false; }

    // The failure of a session in words, and the facts advice needs. |trace| hears the TLS
    // library's explanation and the system's words that the reason leaves out.
    QString Reason(const SessionEnd& end, const QString& host, const QString& port,
                   const std::function<void(const QString&)>& trace) const;
    FailureFacts Facts(const SessionEnd& end) const;
    OutcomeKind KindOf(const SessionEnd& end, bool clearTextRetry) const;

    void Fail(OutcomeKind kind, const QString& text, MailError error,
              const std::optional<FailureFacts>& facts = std::nullopt);
    // The attempt ends with this session's failure, worded as |reason|; its kind and the facts
    // advice needs follow from the session's end.
    void FailSession(const SessionEnd& end, const QString& reason, bool clearTextRetry);
    // The attempt took longer than it may: it ends for now, whatever was judged before,
    // unless the mail was already accepted.
    void Expire(const QString& text, MailError error);
    void Accept(const QString& host);
    // The outcome decided so far waits for the account to be connected again.
    void WaitForSignIn(bool toldBefore);
    MailOutcome Finish(bool stopped);

  private:
    SubmissionSettings submission_;
    std::uint16_t directPort_ = 25;
    bool sawTemporary_ = false;   // a server refused for now (4xx)
    bool sawPermanent_ = false;   // a server refused the mail for good (5xx after the greeting)
    bool everyoneSilent_ = true;  // no exchanger answered at all
    MailOutcome outcome_;
};
