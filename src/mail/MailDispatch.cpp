/*
 * Carries one mail at a time from mail() to a single outcome, as a state machine driven by events.
 * StartAttempt either obtains a login for the user's server or looks up the domain's exchangers;
 * both routes meet in StartSession, and OnSession then retries, moves to the next exchanger or
 * ends. A failure is first noted in judge_, which collects the verdict across sessions, and End
 * later wipes the secrets and hands that verdict to OnOutcome. Answers and posted tasks count only
 * while state_ still expects them, and those that could outlive their attempt also carry its
 * number.
 */
#include "mail/MailDispatch.h"

#include <QLoggingCategory>
#include <algorithm>
#include <utility>

#include "emule/TextRoutines.h"
#include "mail/dispatch/Exchangers.h"
#include "platform/PostLater.h"
#include "platform/SecretMemory.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

// With QtWarningMsg as the threshold, the state changes Await logs at debug level stay silent
// unless the logging rules enable this category.
Q_LOGGING_CATEGORY(lcMailDispatch, "tolvane.mail.dispatch", QtWarningMsg)

namespace {

// Each wait shrinks or grows in proportion to |minute|: with a minute of 100 ms, a wait of 30 s
// becomes 30000 * 100 / 60000 = 50 ms. The division drops fractions, so a product below 60000
// gives 0.
TSmtpTimeouts ScaledTimeouts(const TSmtpTimeouts& base, std::chrono::milliseconds minute) {
    const auto scale = [minute](std::chrono::milliseconds value) {
        return std::chrono::milliseconds(value.count() * minute.count() / 60000);
    };
    TSmtpTimeouts scaled = base;
    scaled.Connect = scale(base.Connect);
    scaled.Greeting = scale(base.Greeting);
    scaled.Command = scale(base.Command);
    scaled.DataCommand = scale(base.DataCommand);
    scaled.DataBlock = scale(base.DataBlock);
    scaled.DataEnd = scale(base.DataEnd);
    scaled.Quit = scale(base.Quit);
    return scaled;
}

// A DNS query that gave no usable answer, in words.
QString DnsFailureWords(const MailError& error) {
    // Only the two codes the query itself sets for silence and for an unreadable reply have their
    // own words; any other error falls back on its detail text.
    switch (error.code) {
        case TDnsQuery::kErrorTimedOut:
            return LoadQText(texts::DnsNoAnswer);
        case TDnsQuery::kErrorMalformedReply:
            return LoadQText(texts::DnsMalformedAnswer);
        default:
            return QString::fromStdString(error.detail);
    }
}

// A query that could not be sent, in words: the network's state as far as the socket tells.
QString DnsSendWords(const MailError& error, const DnsServerAddress& server) {
    const QString host = QString::fromStdString(server.address);
    const QString port = QString::fromStdString(server.port);
    // Serves the case where StartMXQuery throws, so no server has been heard. The three codes that
    // mean there is no route or no usable local address share one text; the rest count as a failed
    // connection.
    switch (error.code) {
        case sockerr::kNetworkUnreachable:
        case sockerr::kHostUnreachable:
        case sockerr::kAddressNotAvailable:
            return LoadQText(texts::FailureUnreachable).arg(host, port);
        default:
            return LoadQText(texts::FailureConnection).arg(host, port);
    }
}

}  // namespace

MailDispatch::MailDispatch(TimerSource& timers, QObject* parent)
    : QObject(parent), session_(HtmlSmtpCli1, timers) {
    DnsQuery1.OnRequestDone = [this](TDnsQuery& sender, const MailError& error) {
        DnsQuery1RequestDone(sender, error);
    };
    HtmlSmtpCli1.OnRequestDone = [this](TCustomSmtpClient* sender, TSmtpRequest request,
                                        const MailError& error) {
        HtmlSmtpCli1RequestDone(sender, request, error);
    };
    session_.OnStep = [this](MailStep step) { Step(step); };
    session_.OnTrace = [this](const QString& line) { Trace(line); };
    // The verdict is recorded before the caller hears of it. Taking the callback out of
    // onAccepted_ makes it run at most once per mail and keeps it alive while it runs, whatever it
    // does to this object's members.
    session_.OnAccepted = [this] {
        judge_.Accept(Edit3);
        if (const auto accepted = std::exchange(onAccepted_, nullptr)) {
            accepted();
        }
    };
    session_.OnEnd = [this](const SessionEnd& end) { OnSession(end); };
    // Kept as the unscaled originals, from which SetMinuteLength computes afresh.
    baseTimeouts_ = HtmlSmtpCli1.Timeouts;
    scaledTimeouts_ = baseTimeouts_;
    attemptTimer_ = timers.MakeTimer([this] { OnAttemptDeadline(); });
    DnsQuery1.UseTimers(timers);
    HtmlSmtpCli1.UseTimers(timers);
}

MailDispatch::~MailDispatch() {
    // session_ is destroyed after judge_ and plan_, which are declared later; an end reported
    // during its destruction would reach OnSession with those already gone.
    session_.OnEnd = nullptr;
}

std::optional<std::uint64_t> MailDispatch::SizeOffered(const std::string& server) const {
    const auto offer = sizeOffers_.find(server);
    // An unknown server and one that named no SIZE both give nullopt, while a stored 0 is passed
    // on as a value.
    return offer != sizeOffers_.end() ? offer->second : std::nullopt;
}

void MailDispatch::SetMinuteLength(std::chrono::milliseconds minute) {
    minute_ = minute;
    // Scaling starts from baseTimeouts_, not from the client's current values, so calling this
    // twice does not compound the factor. An attempt timer already running keeps its old length.
    scaledTimeouts_ = ScaledTimeouts(baseTimeouts_, minute);
    HtmlSmtpCli1.Timeouts = scaledTimeouts_;
}

std::chrono::milliseconds MailDispatch::InProgramMinutes(std::chrono::milliseconds span) const {
    // The same proportion as ScaledTimeouts: the 15 minutes of AttemptLimit are 900000 ms, which
    // with a minute of 100 ms become 900000 * 100 / 60000 = 1500 ms.
    return std::chrono::milliseconds(span.count() * minute_.count() / 60000);
}

const char* MailDispatch::StateName(State state) {
    switch (state) {
        case State::Idle:
            return "idle";
        case State::AwaitSecret:
            return "awaiting the password";
        case State::AwaitToken:
            return "awaiting the access token";
        case State::AwaitMx:
            return "awaiting the exchangers";
        case State::AwaitSession:
            return "awaiting the session's end";
        case State::AwaitLoop:
            return "awaiting the event loop";
        case State::AwaitStop:
            return "awaiting the stop";
    }
    return "?";
}

void MailDispatch::Await(State state) {
    // Awaiting the same state again is allowed and not logged: StartSession does so when OnSession
    // goes on to another session.
    if (state != state_) {
        qCDebug(lcMailDispatch) << StateName(state_) << "->" << StateName(state);
    }
    state_ = state;
}

bool MailDispatch::mail(MailRequest request) {
    // Being idle is not enough: the client is shared by all attempts, and its fields must not be
    // overwritten while it still holds a connection.
    if (state_ != State::Idle || HtmlSmtpCli1.Connected()) {
        if (OnBusy) {
            OnBusy();
        }
        return false;
    }
    const std::string recipient = request.recipient.toStdString();
    const std::string domain = TextAfterLast("@", SplitAddress(recipient).Address);
    if (domain.empty()) {
        throw std::runtime_error(
            LoadQText(texts::RecipientWithoutDomain).arg(request.recipient).toStdString());
    }
    // Held in a local until both checks have passed, so a request that throws leaves the members
    // of this object as they were and the state idle. A direct delivery needs a DNS server
    // address; a submission does not.
    SubmissionSettings submission = std::move(request.submission).value_or(SubmissionSettings{});
    if (!submission.Submission() && ParseDnsServer(request.dnsServer).address.empty()) {
        throw std::runtime_error(LoadQText(texts::NoDnsServerKnown).toStdString());
    }
    domain_ = domain;
    dnsServer_ = request.dnsServer;
    submission_ = std::move(submission);
    givenPassword_ = std::move(request.password);
    onStep_ = std::move(request.onStep);
    onAccepted_ = std::move(request.onAccepted);

    const std::string sender = request.sender.toStdString();
    HtmlSmtpCli1.FromName = sender;
    HtmlSmtpCli1.HdrFrom = sender;
    HtmlSmtpCli1.HdrTo = recipient;
    HtmlSmtpCli1.HdrSubject = std::move(request.subject);
    // Reports, alerts and the test mail alike are composed by the program.
    HtmlSmtpCli1.HdrAutoSubmitted = true;
    HtmlSmtpCli1.RcptName = {recipient};
    HtmlSmtpCli1.PlainText = std::move(request.plainText);
    HtmlSmtpCli1.HtmlText = std::move(request.report);
    HtmlSmtpCli1.SignOn = submission_.helo;
    // Only a trace wants the dialogue's lines; without one, a long message is not copied.
    HtmlSmtpCli1.OnDisplay = nullptr;
    // Decided once per mail: an OnTrace installed in the middle of an attempt gets the lines sent
    // through Trace, but the client's dialogue only from the next mail() on.
    if (OnTrace) {
        HtmlSmtpCli1.OnDisplay = [this](TCustomSmtpClient*, const std::string& line) {
            Trace("smtp " + FromLatin1Bytes(line));
        };
    }
    StartAttempt();
    return true;
}

void MailDispatch::StartAttempt() {
    // The new number makes answers and posted ends of earlier attempts stale; AnswerLater and
    // EndSoon compare against it.
    ++attempt_;
    // One deadline spans the whole attempt, including the wait for a login and all exchangers; it
    // is not restarted per session.
    attemptTimer_->Start(InProgramMinutes(AttemptLimit));
    // The judge needs a number for the port, so direct delivery without SmtpPort counts as 25
    // here, while TryExchanger passes the service name "smtp".
    judge_ = AttemptJudge(submission_, SmtpPort.value_or(25));
    plan_ = SessionPlan{};
    lastStep_.reset();
    if (submission_.Submission()) {
        // Set before any login is fetched, because OnSecret names the server from Edit3 when no
        // password is stored.
        Edit3 = QString::fromStdString(submission_.server);
        if (submission_.OAuth()) {
            FetchToken();
            return;
        }
        // A server without a user name needs no login, so neither the given password nor Secrets
        // is consulted.
        if (submission_.user.empty()) {
            ConnectToSubmissionServer();
            return;
        }
        // The request's own password wins over Secrets; an empty one falls through to the lookup
        // below.
        if (givenPassword_ && !givenPassword_->empty()) {
            plan_.password = *givenPassword_;
            ConnectToSubmissionServer();
            return;
        }
        if (Secrets == nullptr) {
            FailWithoutLoginSource();
            return;
        }
        Await(State::AwaitSecret);
        Secrets->Fetch(submission_.user, submission_.server,
                       AnswerLater(State::AwaitSecret, &MailDispatch::OnSecret));
        return;
    }
    // The exchangers' lookup is the first part of reaching them.
    Step(MailStep::Connecting);
    const DnsServerAddress server = ParseDnsServer(dnsServer_);
    DnsQuery1.Addr = server.address;
    DnsQuery1.Port = server.port;
    try {
        DnsQuery1.StartMXQuery(domain_);
    } catch (const ESocketException& error) {
        // The query could not even leave (no network, no route to the DNS server): said in the
        // interface's words, not the socket library's.
        const MailError failure{ErrorKind::Dns, error.ErrorCode(), error.what()};
        Fail(OutcomeKind::Transient,
             LoadQText(texts::DnsQueryFailed)
                 .arg(QString::fromStdString(domain_), QString::fromStdString(server.address),
                      DnsSendWords(failure, server)),
             failure);
        // mail() is still on the stack here, so the end is posted rather than made at once.
        EndSoon(State::AwaitLoop);
        return;
    }
    Trace(QString("dns MX query for %1 to %2 port %3")
              .arg(QString::fromStdString(domain_), QString::fromStdString(server.address),
                   QString::fromStdString(server.port)));
    // Entered after the query has left, because DnsQuery1RequestDone passes a completion on in
    // this state alone; had the query thrown, the attempt would be in AwaitLoop instead.
    Await(State::AwaitMx);
}

void MailDispatch::Abort() {
    if (state_ == State::Idle) {
        return;
    }
    // The verdict must be in the judge before Interrupt, which may call End, and with it Finish,
    // at once.
    Fail(OutcomeKind::Stopped, LoadQText(texts::StoppedBeforeSent),
         {ErrorKind::Local, localerr::kStopped});
    Interrupt(State::AwaitStop);
}

bool MailDispatch::AwaitsAnswer() const {
    return state_ == State::AwaitSecret || state_ == State::AwaitToken || state_ == State::AwaitMx;
}

void MailDispatch::Interrupt(State then) {
    // With no session open there is nothing to drop, so the outcome is given before this returns.
    // Otherwise leaving AwaitSession also closes the guard in HtmlSmtpCli1RequestDone to the
    // completions that follow.
    if (AwaitsAnswer()) {
        End();  // a late answer is ignored
        return;
    }
    session_.Drop();
    // The client posts its completions before this runs; the session ignores them.
    EndSoon(then);
}

template <typename Result>
std::function<void(Result)> MailDispatch::AnswerLater(
    State awaited, void (MailDispatch::*handler)(const Result&)) {
    // The source may answer inline; the attempt goes on from the event loop either way, so that
    // mail() has returned before any outcome.
    return [this, awaited, handler, attempt = attempt_](Result result) {
        PostLater(this, [this, awaited, handler, attempt, result = std::move(result)] {
            // Both checks are needed. If attempt 3 is aborted while awaiting the password and
            // attempt 4 awaits one too, the state matches but 3 != 4, so the old answer is
            // dropped; within one attempt, the state check stops an answer that comes after the
            // wait has ended.
            if (attempt == attempt_ && state_ == awaited) {
                (this->*handler)(result);
            }
        });
    };
}

// ---- one handler per awaited event --------------------------------------------------------

void MailDispatch::OnAttemptDeadline() {
    // AwaitSession lasts through QUIT, so the deadline can also fire after the server has taken
    // the mail and judge_ has accepted it.
    if (!AwaitsAnswer() && state_ != State::AwaitSession) {
        return;  // its end is already on its way
    }
    // The text names the unscaled limit: it says 15 even when SetMinuteLength has made the wait
    // much shorter.
    const long long minutes = AttemptLimit.count();
    const QString text = LoadQText(texts::AttemptTimedOut).arg(minutes).arg(MinutesWord(minutes));
    judge_.Expire(text, {ErrorKind::Local, localerr::kAttemptTimedOut});
    Trace("smtp " + text);
    Interrupt(State::AwaitLoop);
}

void MailDispatch::OnSecret(const SecretResult& result) {
    if (!result.error.isEmpty()) {
        // Handlers run from the event loop, after mail() has returned, so they can call End
        // directly instead of EndSoon.
        Fail(OutcomeKind::Config, result.error,
             {ErrorKind::Local, localerr::kSecretFailed, result.error.toStdString()});
        End();
        return;
    }
    if (!result.password || result.password->empty()) {
        Fail(
            OutcomeKind::Config,
            LoadQText(texts::NoPasswordStored).arg(QString::fromStdString(submission_.user), Edit3),
            {ErrorKind::Local, localerr::kNoPassword});
        End();
        return;
    }
    plan_.password = *result.password;
    ConnectToSubmissionServer();
}

void MailDispatch::FetchToken() {
    if (Tokens == nullptr) {
        FailWithoutLoginSource();
        return;
    }
    Await(State::AwaitToken);
    // Fetching the token already counts as connecting. ConnectToSubmissionServer announces the
    // same step again, and Step swallows the repeat.
    Step(MailStep::Connecting);
    Tokens->Fetch(submission_, AnswerLater(State::AwaitToken, &MailDispatch::OnToken));
}

void MailDispatch::FailWithoutLoginSource() {
    Fail(OutcomeKind::Config,
         LoadQText(texts::NoPasswordSource).arg(QString::fromStdString(submission_.user)),
         {ErrorKind::Local, localerr::kNoPasswordSource});
    EndSoon(State::AwaitLoop);
}

// A connection that must be made again is no fault of the mail: it waits for it.
void MailDispatch::OnToken(const TokenResult& result) {
    if (result.token && !result.token->empty()) {
        plan_.accessToken = *result.token;
        ConnectToSubmissionServer();
        return;
    }
    const QString text = LoadQText(texts::OAuthAccountUnusable)
                             .arg(QString::fromStdString(submission_.user), result.error);
    // The kind of failure decides the outcome: a transient one may pass by itself, a wrong setting
    // is for the user to change, and the rest need a new sign-in.
    switch (result.failure) {
        case TokenResult::Failure::Transient:
            Fail(OutcomeKind::Transient, text,
                 {ErrorKind::Local, localerr::kTokenUnreachable, result.error.toStdString()});
            break;
        case TokenResult::Failure::Setting:
            Fail(OutcomeKind::Config, text,
                 {ErrorKind::Local, localerr::kTokenRefused, result.error.toStdString()});
            break;
        default: {
            const MailError error{ErrorKind::Local, localerr::kSignInNeeded,
                                  result.error.toStdString()};
            // Goes to the judge directly, because the member Fail passes no facts and the advice
            // needs to know that this was an OAuth 2 submission login.
            FailureFacts facts;
            facts.error = error;
            facts.submission = true;
            facts.oauth = true;
            judge_.Fail(OutcomeKind::Config, text, error, facts);
            judge_.WaitForSignIn(result.toldBefore);
            break;
        }
    }
    End();
}

void MailDispatch::DnsQuery1RequestDone(TDnsQuery& Sender, const MailError& Error) {
    // A completion that arrives after an abort or the deadline finds another state and is dropped.
    if (state_ == State::AwaitMx && &Sender == &DnsQuery1) {
        OnMx(Error);
    }
}

void MailDispatch::OnMx(const MailError& failure) {
    const QString domain = QString::fromStdString(domain_);
    if (failure) {
        // No answer, or none that can be read: the server may do better later.
        Fail(OutcomeKind::Transient,
             LoadQText(texts::DnsQueryFailed)
                 .arg(domain, QString::fromStdString(DnsQuery1.Addr), DnsFailureWords(failure)),
             failure);
        End();
        return;
    }
    ExchangerChoice choice =
        ChooseExchangers(domain_, DnsQuery1.MXAnswersByPreference(), DnsQuery1.ReplyCode());
    if (choice.hosts.empty()) {
        // With no hosts, the error's code is the DNS reply code. 0 means the domain was answered
        // for but takes no mail, and a name error that it does not exist, both permanent; any
        // other, such as 2 (SERVFAIL), is transient.
        const int rcode = choice.error.code;
        if (rcode == 0) {
            Fail(OutcomeKind::Permanent, LoadQText(texts::DomainTakesNoMail).arg(domain),
                 choice.error);
        } else if (rcode == TDnsQuery::kRcodeNameError) {
            Fail(OutcomeKind::Permanent, LoadQText(texts::DomainDoesNotExist).arg(domain),
                 choice.error);
        } else {
            // SERVFAIL, REFUSED: the server's trouble, not the domain's.
            Fail(OutcomeKind::Transient, LoadQText(texts::DnsServerError).arg(rcode).arg(domain),
                 choice.error);
        }
        End();
        return;
    }
    exchangers_ = std::move(choice.hosts);
    QStringList hosts;
    for (const std::string& host : exchangers_) {
        hosts << QString::fromStdString(host);
    }
    Trace("dns exchangers for " + domain + ": " + hosts.join(", "));
    // The list is not empty here, and OnSession checks the bound before each increment, so
    // exchanger_ is a valid index whenever TryExchanger runs.
    exchanger_ = 0;
    TryExchanger();
}

void MailDispatch::HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                           const MailError& Error) {
    if (state_ == State::AwaitSession) {
        session_.RequestDone(Sender, RqType, Error);
    }
}

void MailDispatch::OnSession(const SessionEnd& end) {
    if (state_ != State::AwaitSession) {
        return;
    }
    // Noted before the accepted case returns, so successful mails teach the size too. Without a
    // greeting, what an earlier session learned is kept.
    if (submission_.Submission() && end.greeted) {
        sizeOffers_[submission_.server] = HtmlSmtpCli1.OfferedSize();
    }
    if (end.accepted) {
        End();  // judged as accepted when the server said so
        return;
    }
    // Must come before the clear-text retry and the judging below, so that a later connection
    // failure is not taken for a first contact.
    if (end.greeted) {
        judge_.Greeted();
    }
    const bool direct = !submission_.Submission();
    // Tells the token source that the server turned the login down; the attempt itself still goes
    // on to fail below.
    if (submission_.OAuth() && end.step == smtpAuth && end.error.kind == ErrorKind::Reply &&
        Tokens != nullptr) {
        Tokens->Refused(submission_);
    }
    if (direct && end.step == smtpStartTls && plan_.tls == SessionTls::Opportunistic) {
        // Opportunistic TLS must not cost the mail: the same exchanger once more, in clear.
        Trace("smtp TLS with " + Edit3 + " failed (" + QString::fromStdString(end.tls.reason) +
              "); connecting again in clear text");
        // Never also stops a loop: a failure of the second session cannot meet the condition above
        // again, so an exchanger gets at most one retry in clear. The failed TLS session is not
        // counted by the judge.
        plan_.tls = SessionTls::Never;
        StartSession();
        return;
    }
    const QString host = QString::fromStdString(plan_.host);
    const QString port = QString::fromStdString(plan_.port);
    const QString reason =
        judge_.Reason(end, host, port, [this](const QString& line) { Trace(line); });
    // Called before the condition rather than inside it, so that short-circuiting cannot skip the
    // count for a submission or the last exchanger.
    const bool otherMayDoBetter = judge_.Count(end);
    // With two exchangers, a failure at index 0 goes on, as 1 < 2; at index 1 the test 2 < 2 fails
    // and the attempt ends.
    if (direct && otherMayDoBetter && exchanger_ + 1 < exchangers_.size()) {
        Trace("smtp " + reason + "; trying the next exchanger");
        ++exchanger_;
        TryExchanger();
        return;
    }
    // In direct delivery, Never is set by the clear-text retry alone, so the last argument tells
    // the judge that this session followed a failed TLS one.
    judge_.FailSession(end, reason, direct && plan_.tls == SessionTls::Never);
    End();
}

// ---- the steps between the handlers -------------------------------------------------------

void MailDispatch::ConnectToSubmissionServer() {
    // Fills plan_ in field by field, since the password or token is already in it; a fresh
    // SessionPlan here would lose the login.
    plan_.host = submission_.server;
    plan_.port = std::to_string(submission_.port);
    switch (submission_.security) {
        case SubmissionSecurity::Tls:
            plan_.tls = SessionTls::Implicit;
            break;
        case SubmissionSecurity::None:
            plan_.tls = SessionTls::Never;
            break;
        default:
            plan_.tls = SessionTls::Required;
            break;
    }
    plan_.verify = TlsPolicy{true, submission_.caFile, submission_.fingerprint};
    plan_.user = submission_.user;
    // The cap is taken from scaledTimeouts_, not from the client's current value, which an earlier
    // attempt may have lowered. At normal minute length it is 12 s, or less if the base wait is
    // shorter.
    HtmlSmtpCli1.Timeouts.Greeting =
        std::min(scaledTimeouts_.Greeting, InProgramMinutes(SubmissionGreeting));
    Step(MailStep::Connecting);
    Trace(QString("smtp submission to %1 port %2 (%3)")
              .arg(Edit3)
              .arg(submission_.port)
              .arg(SecurityName(submission_.security)));
    StartSession();
}

// Direct delivery: encryption when the exchanger offers it, but no certificate is required
// (RFC 7435): it protects against passive listening, and refusing unverifiable exchangers
// would lose mail that clear text delivers.
void MailDispatch::TryExchanger() {
    const std::string& host = exchangers_[exchanger_];
    Edit3 = QString::fromStdString(host);
    // A fresh plan drops the Never left by a clear-text retry, so the next exchanger is offered
    // TLS again.
    plan_ = SessionPlan{};
    plan_.host = host;
    plan_.port = SmtpPort ? std::to_string(*SmtpPort) : "smtp";
    plan_.tls = SessionTls::Opportunistic;
    HtmlSmtpCli1.Timeouts.Greeting =
        std::min(scaledTimeouts_.Greeting, InProgramMinutes(DirectGreeting));
    StartSession();
}

void MailDispatch::StartSession() {
    // The state comes first, because the client's completions and the session's end are ignored
    // outside AwaitSession.
    Await(State::AwaitSession);
    session_.QuitGrace = QuitGrace;
    session_.Start(plan_);
}

void MailDispatch::Fail(OutcomeKind kind, const QString& text, MailError error) {
    // Only records the verdict; the caller must still finish the attempt with End, EndSoon or
    // Interrupt.
    judge_.Fail(kind, text, std::move(error));
}

// An end decided before anything was started (or a stop): the outcome still comes from the
// event loop, after mail() or Abort() has returned.
void MailDispatch::EndSoon(State state) {
    Await(state);
    PostLater(this, [this, attempt = attempt_] {
        // The state is read when the task runs. If Abort comes during AwaitLoop, a second task is
        // posted: the first then finds AwaitStop and ends as stopped, and the second finds the
        // attempt over and does nothing.
        if (attempt == attempt_ && (state_ == State::AwaitLoop || state_ == State::AwaitStop)) {
            End(state_ == State::AwaitStop);
        }
    });
}

void MailDispatch::End(bool stopped) {
    // All clearing comes before OnOutcome, since its handler may call mail() again: the state must
    // be idle by then, and stopping the timer or wiping the password afterwards would hit the new
    // attempt.
    Await(State::Idle);
    attemptTimer_->Stop();
    WipeSecret(plan_.password);
    WipeSecret(plan_.accessToken);
    if (givenPassword_) {
        WipeSecret(*givenPassword_);
        givenPassword_.reset();
    }
    WipeSecret(HtmlSmtpCli1.Password);
    onStep_ = nullptr;
    onAccepted_ = nullptr;
    // A copy of its own, so a new attempt begun in the handler, which replaces judge_, does not
    // change the outcome being reported.
    const MailOutcome outcome = judge_.Finish(stopped);
    if (OnOutcome) {
        OnOutcome(outcome);
    }
}

void MailDispatch::Trace(const QString& line) const {
    if (OnTrace) {
        OnTrace(line);
    }
}

// A step begun again (the next exchanger, a second handshake event) is told once.
void MailDispatch::Step(MailStep step) {
    // Compares with the last step alone, so a step that returns after a different one is told
    // again. StartAttempt empties lastStep_, which then equals no step, so the first one always
    // gets through.
    if (lastStep_ == step) {
        return;
    }
    lastStep_ = step;
    if (onStep_) {
        onStep_(step);
    }
}
