#include "mail/dispatch/Outcome.h"

#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

// Steps whose failure is the exchanger's, not the mail's: another exchanger may do better.
bool IsSessionStep(TSmtpRequest step) {
    return step == smtpConnect || step == smtpEhlo || step == smtpHelo;
}

// Steps that concern this one mail. STARTTLS and AUTH belong to neither group, so Count never
// sends the mail on to another exchanger because of them.
bool IsEnvelopeStep(TSmtpRequest step) {
    return step == smtpMailFrom || step == smtpRcptTo || step == smtpData;
}

// The kind is checked because other kinds keep socket or local numbers in the same field, and a
// large one would pass for a 5xx in KindOf. 0 means that no server reply was involved.
int ReplyCode(const MailError& error) {
    return error.kind == ErrorKind::Reply ? error.code : 0;
}

// What happened to the connection, in words.
QString ConnectionWords(const MailError& error, const QString& host, const QString& port,
                        const std::function<void(const QString&)>& trace) {
    const auto words = [&](int id) { return LoadQText(id).arg(host, port); };
    switch (error.code) {
        case sockerr::kConnectionRefused:
            return words(texts::FailureRefused);
        case sockerr::kTimedOut:
            return words(texts::FailureTimedOut);
        case sockerr::kInterrupted:
        case sockerr::kConnectionReset:
        case sockerr::kConnectionAborted:
        case sockerr::kNotConnected:
            return words(texts::FailureClosed);
        case sockerr::kHostNotFound:
        case sockerr::kNoData:
        case sockerr::kTryAgain:
            // Just the host goes into the text: the name was not resolved, so no port was tried.
            return LoadQText(texts::FailureHostNotFound).arg(host);
        case sockerr::kNetworkUnreachable:
        case sockerr::kHostUnreachable:
        case sockerr::kAddressNotAvailable:
            return words(texts::FailureUnreachable);
        default:
            trace("smtp " + host + ": " + FromLatin1Bytes(error.detail));
            return words(texts::FailureConnection);
    }
}

}  // namespace

QString OutcomeText(const MailOutcome& outcome, SettingNaming naming) {
    // Without facts there is nothing to choose advice by, and a sent mail needs none. An outcome
    // that carries only its text is shown by that text.
    if (outcome.sent || !outcome.facts) {
        return outcome.reason.isEmpty() ? outcome.text : outcome.reason;
    }
    const QString advice = MailAdvice(*outcome.facts, naming);
    return advice.isEmpty() ? outcome.reason : outcome.reason + "\n" + advice;
}

QString StepName(TSmtpRequest request) {
    switch (request) {
        case smtpConnect:
            return LoadQText(texts::StepNameConnect);
        case smtpHelo:
            return "HELO";
        case smtpEhlo:
            return "EHLO";
        case smtpStartTls:
            return "STARTTLS";
        case smtpAuth:
            return "AUTH";
        case smtpMailFrom:
            return "MAIL FROM";
        case smtpRcptTo:
            return "RCPT TO";
        case smtpData:
            return "DATA";
        case smtpQuit:
            return "QUIT";
        default:
            return "SMTP";
    }
}

bool AttemptJudge::Count(const SessionEnd& end) {
    const MailError& error = end.error;
    if (error.kind == ErrorKind::Local) {
        return false;  // this side's trouble: no server would do better
    }
    const int code = ReplyCode(error);
    // A reply, a failed handshake or a refused certificate shows that a server was there. Once
    // cleared, the flag stays cleared for the later sessions.
    if (code != 0 || error.kind == ErrorKind::TlsHandshake ||
        error.kind == ErrorKind::Certificate) {
        everyoneSilent_ = false;
    }
    const bool submission = submission_.Submission();
    sawTemporary_ = sawTemporary_ || error.Temporary();
    // In direct delivery a 554 greeting is not counted as a final refusal, since another exchanger
    // may take the mail; a 550 to RCPT TO is. With submission a 5xx counts at any step.
    sawPermanent_ = sawPermanent_ || (code >= 500 && (submission || !IsSessionStep(end.step)));
    // Direct delivery moves on after any failure to connect or greet, but at MAIL FROM, RCPT TO or
    // DATA only after a temporary one. A 550 to RCPT TO therefore stops the search.
    return !submission &&
           (IsSessionStep(end.step) || (error.Temporary() && IsEnvelopeStep(end.step)));
}

// Never an error number, and never a reply the server did not send; the TLS library's
// explanation goes to the trace.
QString AttemptJudge::Reason(const SessionEnd& end, const QString& host, const QString& port,
                             const std::function<void(const QString&)>& trace) const {
    const MailError& error = end.error;
    const QString detail = QString::fromLocal8Bit(error.detail);
    const auto words = [&](int id) { return LoadQText(id).arg(host, port); };
    QString what;
    switch (error.kind) {
        case ErrorKind::Local:
            switch (error.code) {
                case localerr::kCannotConnect:
                    return LoadQText(texts::ConnectingFailed).arg(host, detail);
                case localerr::kNoStartTls:
                    return LoadQText(texts::NoStartTlsOffered).arg(host);
                case localerr::kAuthImpossible:
                    return LoadQText(submission_.OAuth() ? texts::AuthNoBearerMechanism
                                                         : texts::AuthNoMechanism)
                        .arg(host, detail.isEmpty() ? LoadQText(texts::AuthNoneOffered) : detail);
                case localerr::kAuthNotEncrypted:
                    return LoadQText(texts::AuthNotEncrypted).arg(host);
                case localerr::kTooLarge:
                    return LoadQText(texts::MailTooLarge)
                        .arg(host)
                        .arg(end.messageSize)
                        .arg(end.sizeLimit);
                default:
                    return LoadQText(texts::StepFailedAt).arg(StepName(end.step), host, detail);
            }
        case ErrorKind::TlsHandshake:
        case ErrorKind::Certificate:
            what = words(error.kind == ErrorKind::Certificate ? texts::FailureCertificate
                                                              : texts::FailureTlsHandshake);
            trace("smtp TLS with " + host + ": " + QString::fromStdString(end.tls.reason));
            break;
        case ErrorKind::Reply:
            what = FromLatin1Bytes(error.detail);
            break;
        case ErrorKind::TlsTimedOut:
            what = words(texts::FailureTlsTimedOut);
            break;
        default:
            what = ConnectionWords(error, host, port, trace);
            break;
    }
    return LoadQText(texts::StepFailedAt).arg(StepName(end.step), host, what);
}

FailureFacts AttemptJudge::Facts(const SessionEnd& end) const {
    const MailError& error = end.error;
    FailureFacts facts;
    facts.error = error;
    facts.submission = submission_.Submission();
    facts.security = submission_.security;
    facts.port = facts.submission ? submission_.port : directPort_;
    facts.encrypted = end.encrypted;
    facts.oauth = submission_.OAuth();
    facts.enhanced = error.kind == ErrorKind::Reply ? EnhancedStatusCode(error.detail) : "";
    facts.firstContact = end.step == smtpConnect && (facts.submission || everyoneSilent_);
    facts.beforeGreeting = end.connected || error.Is(ErrorKind::Connection, sockerr::kTimedOut);
    if (error.kind == ErrorKind::Certificate) {
        facts.subject = end.tls.subject;
        facts.issuer = end.tls.issuer;
        facts.sha256 = end.tls.sha256;
    }
    return facts;
}

// A refused certificate or login is the user's to mend; a 5xx from a server that would take no
// other mail is final; everything else (4xx, silence, a broken connection or handshake) may pass.
OutcomeKind AttemptJudge::KindOf(const SessionEnd& end, bool clearTextRetry) const {
    const MailError& error = end.error;
    if (error.kind == ErrorKind::Local) {
        if (error.code == localerr::kTooLarge) {
            return OutcomeKind::Permanent;  // the same mail will not be smaller later
        }
        if (error.code == localerr::kCannotContinue ||
            (error.code == localerr::kCannotConnect && clearTextRetry)) {
            return OutcomeKind::Transient;
        }
        return OutcomeKind::Config;
    }
    if (error.kind == ErrorKind::Certificate) {
        return OutcomeKind::Config;
    }
    const int code = ReplyCode(error);
    if (submission_.Submission() && (code == 530 || code == 534 || code == 535 || code == 538)) {
        return OutcomeKind::Config;
    }
    // Microsoft's "basic authentication is disabled" comes as a 550 too: the login must change,
    // not the mail.
    if (submission_.Submission() && end.step == smtpAuth && code >= 500 &&
        IsPasswordsRefused(EnhancedStatusCode(error.detail))) {
        return OutcomeKind::Config;
    }
    if (sawPermanent_ || code >= 500) {
        return OutcomeKind::Permanent;
    }
    return OutcomeKind::Transient;
}

void AttemptJudge::FailSession(const SessionEnd& end, const QString& reason, bool clearTextRetry) {
    std::optional<FailureFacts> facts;
    if (end.error.kind != ErrorKind::Local) {
        facts = Facts(end);
    }
    Fail(KindOf(end, clearTextRetry), reason, end.error, facts);
}

void AttemptJudge::Fail(OutcomeKind kind, const QString& text, MailError error,
                        const std::optional<FailureFacts>& facts) {
    // A non-empty text marks the outcome as decided, so the first failure stays, and so does an
    // acceptance.
    if (!outcome_.text.isEmpty()) {
        return;
    }
    outcome_ = MailOutcome{false, text};
    outcome_.reason = text;
    outcome_.facts = facts;
    // OutcomeText reads reason and facts, so both must be set before this.
    outcome_.text = OutcomeText(outcome_, SettingNaming::ConfigKeys);
    outcome_.kind = kind;
    outcome_.code = ReplyCode(error);
    outcome_.error = std::move(error);
}

void AttemptJudge::WaitForSignIn(bool toldBefore) {
    outcome_.waitsForSignIn = true;
    outcome_.toldBefore = toldBefore;
}

void AttemptJudge::Expire(const QString& text, MailError error) {
    if (outcome_.sent) {
        return;  // the server took it: only QUIT was left
    }
    outcome_ = MailOutcome{};
    Fail(OutcomeKind::Transient, text, std::move(error));
}

// Overwrites without a check, unlike Fail: an exchanger that takes the mail outweighs the refusals
// before it.
void AttemptJudge::Accept(const QString& host) {
    outcome_ = MailOutcome{true, LoadQText(texts::SentTo).arg(host)};
    outcome_.reason = outcome_.text;
    outcome_.kind = OutcomeKind::Accepted;
    outcome_.code = 250;
}

MailOutcome AttemptJudge::Finish(bool stopped) {
    MailOutcome outcome = std::move(outcome_);
    // Moving leaves plain fields such as sent at their old values, so the member is reset
    // explicitly.
    outcome_ = MailOutcome{};
    outcome.refusedForNow = !outcome.sent && !stopped && sawTemporary_ && !sawPermanent_;
    // An accepted mail stays Accepted even when the attempt was stopped afterwards, for example
    // during QUIT.
    if (stopped && !outcome.sent) {
        outcome.kind = OutcomeKind::Stopped;
    } else if (outcome.refusedForNow) {
        // Replaces the kind of the stored failure: after a 451 from one exchanger and a 554
        // greeting from the next, the mail may still go again.
        outcome.kind = OutcomeKind::Transient;
    }
    return outcome;
}
