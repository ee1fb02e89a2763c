#include "mail/MailDispatch.h"

#include "texts/InterfaceTexts.h"

#include "emule/TextRoutines.h"
#include "platform/PostLater.h"
#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"

namespace {

struct ServerAddress {
    std::string address;
    std::string port = "53";
};

// "ADDR", "ADDR:PORT", "[IPv6]:PORT" or a bare IPv6 address.
ServerAddress ParseServer(const QString& text) {
    const std::string server = text.trimmed().toStdString();
    const auto close = server.find(']');
    if (!server.empty() && server.front() == '[' && close != std::string::npos) {
        ServerAddress result{server.substr(1, close - 1)};
        if (server.compare(close + 1, 1, ":") == 0) {
            result.port = server.substr(close + 2);
        }
        return result;
    }
    const auto colon = server.find(':');
    if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        return {server.substr(0, colon), server.substr(colon + 1)};
    }
    return {server};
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

QString ConnectingFailed(const QString& host, const std::exception& error) {
    return LoadQText(texts::ConnectingFailed).arg(host, QString::fromLocal8Bit(error.what()));
}

int LeadingReplyCode(const std::string& line) {
    if (line.size() < 3 || line[0] < '2' || line[0] > '5' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9') {
        return 0;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool IsTlsError(std::uint16_t error) {
    return error == TCustomSmtpClient::kErrorTls || error == TCustomSmtpClient::kErrorCertificate;
}

// Steps whose failure is the exchanger's, not the mail's: another exchanger may do better.
bool IsSessionStep(TSmtpRequest step) {
    return step == smtpConnect || step == smtpEhlo || step == smtpHelo;
}

bool IsEnvelopeStep(TSmtpRequest step) {
    return step == smtpMailFrom || step == smtpRcptTo || step == smtpData;
}

// A refused certificate or login is the user's to mend; a 5xx from a server that would take no
// other mail is final; everything else (4xx, silence, a broken connection or handshake) may pass.
OutcomeKind KindOf(std::uint16_t error, int code, bool sawPermanent, bool submission) {
    if (error == TCustomSmtpClient::kErrorCertificate) {
        return OutcomeKind::Config;
    }
    if (submission && (code == 530 || code == 534 || code == 535 || code == 538)) {
        return OutcomeKind::Config;
    }
    if (sawPermanent || code >= 500) {
        return OutcomeKind::Permanent;
    }
    return OutcomeKind::Transient;
}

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

}  // namespace

QString OutcomeText(const MailOutcome& outcome, SettingNaming naming) {
    if (outcome.sent || !outcome.facts) {
        return outcome.reason.isEmpty() ? outcome.text : outcome.reason;
    }
    const QString advice = MailAdvice(*outcome.facts, naming);
    return advice.isEmpty() ? outcome.reason : outcome.reason + "\n" + advice;
}

MailDispatch::MailDispatch(QObject* parent) : QObject(parent) {
    DnsQuery1.OnRequestDone = [this](TDnsQuery& sender, std::uint16_t error) {
        DnsQuery1RequestDone(sender, error);
    };
    HtmlSmtpCli1.OnRequestDone = [this](TCustomSmtpClient* sender, TSmtpRequest request,
                                        std::uint16_t error) {
        HtmlSmtpCli1RequestDone(sender, request, error);
    };
    // With implicit TLS the handshake is the only sign of encryption before the greeting.
    HtmlSmtpCli1.OnTlsHandshake = [this](TCustomSmtpClient*) { Step(MailStep::Encrypting); };
    baseTimeouts_ = HtmlSmtpCli1.Timeouts;
    quitTimer_.setSingleShot(true);
    connect(&quitTimer_, &QTimer::timeout, this, [this] { HtmlSmtpCli1.Abort(); });
}

MailDispatch::~MailDispatch() = default;

void MailDispatch::SetMinuteLength(std::chrono::milliseconds minute) {
    HtmlSmtpCli1.Timeouts = ScaledTimeouts(baseTimeouts_, minute);
}

bool MailDispatch::mail(MailRequest request) {
    if (phase_ != Phase::Idle || HtmlSmtpCli1.Connected()) {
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
    SubmissionSettings submission = std::move(request.submission).value_or(SubmissionSettings{});
    if (!submission.Submission() && ParseServer(request.dnsServer).address.empty()) {
        throw std::runtime_error(LoadQText(texts::NoDnsServerKnown).toStdString());
    }
    domain_ = domain;
    dnsServer_ = request.dnsServer;
    submission_ = std::move(submission);
    givenPassword_ = std::move(request.password);
    onStep_ = std::move(request.onStep);

    const std::string sender = request.sender.toStdString();
    HtmlSmtpCli1.FromName = sender;
    HtmlSmtpCli1.HdrFrom = sender;
    HtmlSmtpCli1.HdrTo = recipient;
    HtmlSmtpCli1.HdrSubject = std::move(request.subject);
    HtmlSmtpCli1.RcptName = {recipient};
    HtmlSmtpCli1.PlainText = std::move(request.plainText);
    HtmlSmtpCli1.HtmlText = std::move(request.report);
    HtmlSmtpCli1.SignOn = submission_.helo;
    // Only a trace wants the dialogue's lines; without one, a long message is not copied.
    HtmlSmtpCli1.OnDisplay = nullptr;
    if (OnTrace) {
        HtmlSmtpCli1.OnDisplay = [this](TCustomSmtpClient*, const std::string& line) {
            Trace("smtp " + FromLatin1Bytes(line));
        };
    }
    StartAttempt();
    return true;
}

void MailDispatch::StartAttempt() {
    ++attempt_;
    stopping_ = false;
    outcome_ = MailOutcome{};
    sawTemporary_ = false;
    sawPermanent_ = false;
    everyoneSilent_ = true;
    password_.clear();
    lastStep_.reset();
    if (submission_.Submission()) {
        Edit3 = QString::fromStdString(submission_.server);
        if (submission_.user.empty()) {
            ConnectToSubmissionServer();
            return;
        }
        if (givenPassword_ && !givenPassword_->empty()) {
            password_ = *givenPassword_;
            ConnectToSubmissionServer();
            return;
        }
        phase_ = Phase::FetchingSecret;
        if (Secrets == nullptr) {
            FailSoon(
                OutcomeKind::Config,
                LoadQText(texts::NoPasswordSource).arg(QString::fromStdString(submission_.user)));
            return;
        }
        // The source may answer inline; the attempt goes on from the event loop either way, so
        // that mail() has returned before any outcome.
        Secrets->Fetch(submission_.user, submission_.server,
                       [this, attempt = attempt_](SecretResult result) {
                           PostLater(this, [this, attempt, result = std::move(result)] {
                               if (attempt == attempt_) {
                                   PasswordFetched(result);
                               }
                           });
                       });
        return;
    }
    // The exchangers' lookup is the first part of reaching them.
    Step(MailStep::Connecting);
    const ServerAddress server = ParseServer(dnsServer_);
    DnsQuery1.Addr = server.address;
    DnsQuery1.Port = server.port;
    DnsQuery1.StartMXQuery(domain_);
    Trace(QString("dns MX query for %1 to %2 port %3")
              .arg(QString::fromStdString(domain_), QString::fromStdString(server.address),
                   QString::fromStdString(server.port)));
    phase_ = Phase::Resolving;
}

void MailDispatch::PasswordFetched(const SecretResult& result) {
    if (phase_ != Phase::FetchingSecret) {
        return;  // stopped meanwhile
    }
    if (!result.error.isEmpty()) {
        Fail(OutcomeKind::Config, result.error);
        End();
        return;
    }
    if (!result.password || result.password->empty()) {
        Fail(OutcomeKind::Config, LoadQText(texts::NoPasswordStored)
                                      .arg(QString::fromStdString(submission_.user), Edit3));
        End();
        return;
    }
    password_ = *result.password;
    ConnectToSubmissionServer();
}

void MailDispatch::ConnectToSubmissionServer() {
    HtmlSmtpCli1.Host = submission_.server;
    HtmlSmtpCli1.Port = std::to_string(submission_.port);
    HtmlSmtpCli1.Tls =
        submission_.security == SubmissionSecurity::Tls ? TlsMode::Implicit : TlsMode::None;
    HtmlSmtpCli1.Verify = TlsPolicy{true, submission_.caFile, submission_.fingerprint};
    HtmlSmtpCli1.Username = submission_.user;
    HtmlSmtpCli1.Password = password_;
    clearTextOnly_ = submission_.security == SubmissionSecurity::None;
    phase_ = Phase::Sending;
    Step(MailStep::Connecting);
    Trace(QString("smtp submission to %1 port %2 (%3)")
              .arg(Edit3)
              .arg(submission_.port)
              .arg(SecurityName(submission_.security)));
    try {
        HtmlSmtpCli1.Connect();
    } catch (const std::exception& error) {
        FailSoon(OutcomeKind::Config, ConnectingFailed(Edit3, error));
    }
}

void MailDispatch::Abort() {
    if (phase_ == Phase::Idle) {
        return;
    }
    Fail(OutcomeKind::Stopped, LoadQText(texts::StoppedBeforeSent));
    if (phase_ == Phase::Resolving || phase_ == Phase::FetchingSecret) {
        End();  // a late answer is ignored
        return;
    }
    stopping_ = true;
    HtmlSmtpCli1.Abort();
    // The client posts its completion before this runs; if it had none to post, end here.
    PostLater(this, [this] {
        if (stopping_ && phase_ != Phase::Idle) {
            End();
        }
    });
}

void MailDispatch::DnsQuery1RequestDone(TDnsQuery& Sender, std::uint16_t Error) {
    if (phase_ != Phase::Resolving || &Sender != &DnsQuery1) {
        return;
    }
    const QString domain = QString::fromStdString(domain_);
    if (Error != 0) {
        const QString reason = Error == TDnsQuery::kErrorTimedOut ? LoadQText(texts::DnsNoAnswer)
                               : Error == TDnsQuery::kErrorMalformedReply
                                   ? LoadQText(texts::DnsMalformedAnswer)
                                   : QString::fromStdString(SocketErrorDesc(Error));
        // No answer, or none that can be read: the server may do better later.
        Fail(OutcomeKind::Transient,
             LoadQText(texts::DnsQueryFailed)
                 .arg(domain, QString::fromStdString(DnsQuery1.Addr), reason));
        End();
        return;
    }
    QString failure;
    OutcomeKind kind = OutcomeKind::Permanent;
    exchangers_ = Exchangers(failure, kind);
    if (exchangers_.empty()) {
        Fail(kind, failure);
        End();
        return;
    }
    QStringList hosts;
    for (const std::string& host : exchangers_) {
        hosts << QString::fromStdString(host);
    }
    Trace("dns exchangers for " + domain + ": " + hosts.join(", "));
    phase_ = Phase::Sending;
    exchanger_ = 0;
    TryExchanger();
}

std::vector<std::string> MailDispatch::Exchangers(QString& failure, OutcomeKind& kind) const {
    const QString domain = QString::fromStdString(domain_);
    const auto answers = DnsQuery1.MXAnswersByPreference();
    std::vector<std::string> hosts;
    for (const auto& answer : answers) {
        if (!answer.Exchange.empty()) {
            hosts.push_back(answer.Exchange);
        }
    }
    if (!hosts.empty()) {
        return hosts;
    }
    if (!answers.empty()) {
        failure = LoadQText(texts::DomainTakesNoMail).arg(domain);
    } else if (DnsQuery1.ReplyCode() == TDnsQuery::kRcodeNameError) {
        failure = LoadQText(texts::DomainDoesNotExist).arg(domain);
    } else if (DnsQuery1.ReplyCode() != 0) {
        kind = OutcomeKind::Transient;  // SERVFAIL, REFUSED: the server's trouble, not the domain's
        failure = LoadQText(texts::DnsServerError).arg(DnsQuery1.ReplyCode()).arg(domain);
    } else {
        hosts.push_back(domain_);  // no MX record: the domain is its own exchanger
    }
    return hosts;
}

// Direct delivery: encryption when the exchanger offers it, but no certificate is required
// (RFC 7435): it protects against passive listening, and refusing unverifiable exchangers
// would lose mail that clear text delivers.
void MailDispatch::TryExchanger() {
    phase_ = Phase::Sending;
    clearTextOnly_ = false;
    const std::string& host = exchangers_[exchanger_];
    Edit3 = QString::fromStdString(host);
    HtmlSmtpCli1.Host = host;
    HtmlSmtpCli1.Port = SmtpPort ? std::to_string(*SmtpPort) : "smtp";
    HtmlSmtpCli1.Tls = TlsMode::None;
    HtmlSmtpCli1.Verify = TlsPolicy{false, {}, {}};
    HtmlSmtpCli1.Username.clear();
    HtmlSmtpCli1.Password.clear();
    Step(MailStep::Connecting);
    try {
        HtmlSmtpCli1.Connect();
    } catch (const std::exception& error) {
        Fail(OutcomeKind::Config, ConnectingFailed(Edit3, error));
        Release();
    }
}

void MailDispatch::HtmlSmtpCli1RequestDone(TCustomSmtpClient* Sender, TSmtpRequest RqType,
                                           std::uint16_t ErrorCode) {
    if (phase_ == Phase::Idle || Sender != &HtmlSmtpCli1) {
        return;
    }
    if (phase_ == Phase::Switching && !stopping_) {
        if (RqType == smtpQuit || !HtmlSmtpCli1.Connected()) {
            quitTimer_.stop();
            ++exchanger_;
            TryExchanger();
        }
        return;
    }
    if (phase_ == Phase::Closing || stopping_) {
        if (RqType == smtpQuit || stopping_ || !HtmlSmtpCli1.Connected()) {
            End();
        }
        return;
    }
    if (phase_ != Phase::Sending) {
        return;
    }
    try {
        if (ErrorCode != 0) {
            HandleFailure(RqType, ErrorCode);
        } else {
            NextStep(RqType);
        }
    } catch (const std::exception& error) {
        Fail(OutcomeKind::Transient,
             LoadQText(texts::StepFailedAt)
                 .arg(StepName(RqType), Edit3, QString::fromLocal8Bit(error.what())));
        Release();
    }
}

void MailDispatch::NextStep(TSmtpRequest done) {
    switch (done) {
        case smtpConnect:
            everyoneSilent_ = false;
            HtmlSmtpCli1.Ehlo();
            break;
        case smtpEhlo:
        case smtpHelo:
            AfterEhlo();
            break;
        case smtpStartTls:
            Trace("smtp TLS established with " + Edit3);
            HtmlSmtpCli1.Ehlo();
            break;
        case smtpAuth:
            Step(MailStep::Sending);
            HtmlSmtpCli1.MailFrom();
            break;
        case smtpMailFrom:
            HtmlSmtpCli1.RcptTo();
            break;
        case smtpRcptTo:
            HtmlSmtpCli1.Data();
            break;
        case smtpData:
            Succeed();
            Release();
            break;
        case smtpQuit:
            End();
            break;
        default:
            break;
    }
}

void MailDispatch::AfterEhlo() {
    if (!HtmlSmtpCli1.Encrypted() && !clearTextOnly_) {
        if (HtmlSmtpCli1.EhloOffers("STARTTLS")) {
            Step(MailStep::Encrypting);
            HtmlSmtpCli1.StartTls();
            return;
        }
        if (submission_.Submission()) {
            // Never a silent fall back to clear text: the login and the mail would be exposed.
            Fail(OutcomeKind::Config, LoadQText(texts::NoStartTlsOffered).arg(Edit3));
            Release();
            return;
        }
    }
    if (submission_.Submission() && !submission_.user.empty()) {
        Step(MailStep::Authenticating);
        try {
            HtmlSmtpCli1.Auth();
        } catch (const std::exception& error) {
            QString why = QString::fromLocal8Bit(error.what());
            if (why.startsWith("AUTH: ")) {
                why.remove(0, 6);
            }
            Fail(OutcomeKind::Config, "AUTH at " + Edit3 + " impossible: " + why);
            Release();
        }
        return;
    }
    Step(MailStep::Sending);
    HtmlSmtpCli1.MailFrom();
}

void MailDispatch::HandleFailure(TSmtpRequest step, std::uint16_t error) {
    const int code = ReplyCodeOf(step, error);
    if (step == smtpEhlo && (code == 500 || code == 502)) {
        Trace("smtp " + Edit3 + " does not know EHLO; HELO instead");
        HtmlSmtpCli1.Helo();
        return;
    }
    if (!submission_.Submission() && step == smtpStartTls && TryClearTextAfterTls(step, error)) {
        return;
    }
    const bool answered = code != 0 || IsTlsError(error);
    if (answered) {
        everyoneSilent_ = false;
    }
    const bool temporary = code >= 400 && code < 500;
    sawTemporary_ = sawTemporary_ || temporary;
    sawPermanent_ =
        sawPermanent_ || (code >= 500 && (submission_.Submission() || !IsSessionStep(step)));

    const QString reason = Reason(step, error);
    const bool exchangerFailed = IsSessionStep(step) || (temporary && IsEnvelopeStep(step));
    if (!submission_.Submission() && exchangerFailed && exchanger_ + 1 < exchangers_.size()) {
        Trace("smtp " + reason + "; trying the next exchanger");
        LeaveExchanger();
        return;
    }
    Fail(KindOf(error, code, sawPermanent_, submission_.Submission()), reason,
         FactsOf(step, error, code), code);
    Release();
}

// Opportunistic TLS must not cost the mail: a failed handshake is followed by the same
// exchanger once more in clear text; a refused STARTTLS leaves the session as it was.
bool MailDispatch::TryClearTextAfterTls(TSmtpRequest step, std::uint16_t error) {
    if (clearTextOnly_) {
        return false;
    }
    clearTextOnly_ = true;
    if (ReplyCodeOf(step, error) != 0 && HtmlSmtpCli1.Connected()) {
        Trace("smtp " + Edit3 + " refused STARTTLS; going on in clear text");
        Step(MailStep::Sending);
        HtmlSmtpCli1.MailFrom();
        return true;
    }
    Trace("smtp TLS with " + Edit3 + " failed (" +
          QString::fromStdString(HtmlSmtpCli1.LastTlsFailure().reason) +
          "); connecting again in clear text");
    if (HtmlSmtpCli1.Connected()) {
        HtmlSmtpCli1.Abort();
    }
    PostLater(this, [this] {
        if (phase_ == Phase::Sending && !stopping_) {
            HtmlSmtpCli1.Host = exchangers_[exchanger_];
            Step(MailStep::Connecting);
            try {
                HtmlSmtpCli1.Connect();
            } catch (const std::exception& failure) {
                Fail(OutcomeKind::Transient, ConnectingFailed(Edit3, failure));
                Release();
            }
        }
    });
    return true;
}

// Politely closes this exchanger's connection before the next one is tried.
void MailDispatch::LeaveExchanger() {
    clearTextOnly_ = false;
    if (!HtmlSmtpCli1.Connected()) {
        ++exchanger_;
        TryExchanger();
        return;
    }
    QuitThen(Phase::Switching, [this] {
        if (!stopping_) {
            ++exchanger_;
            TryExchanger();
        }
    });
}

// Sends QUIT in |phase|; its reply (or the QuitGrace timer) carries on from there. When QUIT
// cannot even be sent, the connection is dropped and |next| runs from the event loop, unless
// the dispatch has moved on by then.
void MailDispatch::QuitThen(Phase phase, std::function<void()> next) {
    phase_ = phase;
    try {
        HtmlSmtpCli1.Quit();
        quitTimer_.start(QuitGrace);
    } catch (const std::exception&) {
        HtmlSmtpCli1.Abort();
        PostLater(this, [this, phase, next = std::move(next)] {
            if (phase_ == phase) {
                next();
            }
        });
    }
}

int MailDispatch::ReplyCodeOf(TSmtpRequest step, std::uint16_t error) const {
    if (error >= 200 && error < 600) {
        return error;
    }
    // A refused greeting ends the connection; the completion then tells of the close, and the
    // greeting itself is the last response.
    if (step == smtpConnect && error == sockerr::kInterrupted) {
        return LeadingReplyCode(HtmlSmtpCli1.LastResponse());
    }
    return 0;
}

// A TLS handshake the server never answered (a port that speaks another protocol, or a
// server that waits for a greeting it expects from us).
bool MailDispatch::TlsTimedOut(TSmtpRequest step, std::uint16_t error) const {
    return error == sockerr::kTimedOut && (step == smtpStartTls || step == smtpConnect) &&
           HtmlSmtpCli1.HandshakeTimedOut();
}

// The failure in words: the server's own reply, or what happened to the connection. Never an
// error number, and never a reply the server did not send; the TLS library's explanation goes
// to the trace.
QString MailDispatch::Reason(TSmtpRequest step, std::uint16_t error) const {
    const QString host = QString::fromStdString(HtmlSmtpCli1.Host);
    const QString port = QString::fromStdString(HtmlSmtpCli1.Port);
    const auto words = [&](int id) { return LoadQText(id).arg(host, port); };
    QString what;
    if (IsTlsError(error)) {
        const bool certificate = error == TCustomSmtpClient::kErrorCertificate;
        what = words(certificate ? texts::FailureCertificate : texts::FailureTlsHandshake);
        Trace("smtp TLS with " + Edit3 + ": " +
              QString::fromStdString(HtmlSmtpCli1.LastTlsFailure().reason));
    } else if (ReplyCodeOf(step, error) != 0) {
        what = FromLatin1Bytes(HtmlSmtpCli1.LastResponse());
    } else if (TlsTimedOut(step, error)) {
        what = words(texts::FailureTlsTimedOut);
    } else {
        switch (error) {
            case sockerr::kConnectionRefused:
                what = words(texts::FailureRefused);
                break;
            case sockerr::kTimedOut:
                what = words(texts::FailureTimedOut);
                break;
            case sockerr::kInterrupted:
            case sockerr::kConnectionReset:
            case sockerr::kConnectionAborted:
            case sockerr::kNotConnected:
                what = words(texts::FailureClosed);
                break;
            case sockerr::kHostNotFound:
            case sockerr::kNoData:
            case sockerr::kTryAgain:
                what = LoadQText(texts::FailureHostNotFound).arg(host);
                break;
            case sockerr::kNetworkUnreachable:
            case sockerr::kHostUnreachable:
            case sockerr::kAddressNotAvailable:
                what = words(texts::FailureUnreachable);
                break;
            default:
                what = words(texts::FailureConnection);
                Trace("smtp " + Edit3 + ": " + FromLatin1Bytes(HtmlSmtpCli1.LastResponse()));
                break;
        }
    }
    return LoadQText(texts::StepFailedAt).arg(StepName(step), Edit3, what);
}

FailureFacts MailDispatch::FactsOf(TSmtpRequest step, std::uint16_t error, int replyCode) const {
    FailureFacts facts;
    facts.submission = submission_.Submission();
    facts.security = submission_.security;
    facts.port = facts.submission ? submission_.port : SmtpPort.value_or(25);
    facts.encrypted = HtmlSmtpCli1.Encrypted();
    facts.code = replyCode;
    facts.enhanced = EnhancedStatusCode(HtmlSmtpCli1.LastResponse());
    if (error == TCustomSmtpClient::kErrorCertificate) {
        const TlsFailure tls = HtmlSmtpCli1.LastTlsFailure();
        facts.kind = FailureFacts::Kind::Certificate;
        facts.subject = tls.subject;
        facts.issuer = tls.issuer;
        facts.sha256 = tls.sha256;
    } else if (error == TCustomSmtpClient::kErrorTls) {
        facts.kind = FailureFacts::Kind::TlsHandshake;
    } else if (replyCode != 0) {
        facts.kind = FailureFacts::Kind::Reply;
    } else if (TlsTimedOut(step, error)) {
        facts.kind = FailureFacts::Kind::TlsTimedOut;
    } else if (step == smtpConnect && error == sockerr::kConnectionRefused &&
               (facts.submission || everyoneSilent_)) {
        facts.kind = FailureFacts::Kind::Refused;
    } else if (step == smtpConnect && (facts.submission || everyoneSilent_)) {
        facts.kind = FailureFacts::Kind::NoAnswer;
        facts.beforeGreeting = HtmlSmtpCli1.Connected() || error == sockerr::kTimedOut;
    }
    return facts;
}

void MailDispatch::Fail(OutcomeKind kind, const QString& text,
                        const std::optional<FailureFacts>& facts, int code) {
    if (outcome_.text.isEmpty()) {
        outcome_ = MailOutcome{false, text};
        outcome_.reason = text;
        outcome_.facts = facts;
        outcome_.text = OutcomeText(outcome_, SettingNaming::ConfigKeys);
        outcome_.kind = kind;
        outcome_.code = code;
    }
}

// A failure found before anything was started: the outcome still comes from the event loop,
// after mail() has returned.
void MailDispatch::FailSoon(OutcomeKind kind, const QString& text) {
    Fail(kind, text);
    phase_ = Phase::Closing;
    PostLater(this, [this, attempt = attempt_] {
        if (phase_ == Phase::Closing && attempt == attempt_) {
            End();
        }
    });
}

void MailDispatch::Succeed() {
    outcome_ = MailOutcome{true, LoadQText(texts::SentTo).arg(Edit3)};
    outcome_.reason = outcome_.text;
    outcome_.kind = OutcomeKind::Accepted;
    outcome_.code = 250;
}

// Ends the dialogue politely so that the connection is free for the next cycle; a server that
// keeps it open after QUIT is dropped.
void MailDispatch::Release() {
    if (!HtmlSmtpCli1.Connected()) {
        End();
        return;
    }
    QuitThen(Phase::Closing, [this] { End(); });
}

void MailDispatch::End() {
    quitTimer_.stop();
    const bool stopped = stopping_;
    phase_ = Phase::Idle;
    stopping_ = false;
    password_.clear();
    givenPassword_.reset();
    HtmlSmtpCli1.Password.clear();
    onStep_ = nullptr;
    outcome_.refusedForNow = !outcome_.sent && !stopped && sawTemporary_ && !sawPermanent_;
    if (stopped && !outcome_.sent) {
        outcome_.kind = OutcomeKind::Stopped;
    } else if (outcome_.refusedForNow) {
        outcome_.kind = OutcomeKind::Transient;
    }
    if (OnOutcome) {
        OnOutcome(outcome_);
    }
}

void MailDispatch::Trace(const QString& line) const {
    if (OnTrace) {
        OnTrace(line);
    }
}

// A step begun again (the next exchanger, a second handshake event) is told once.
void MailDispatch::Step(MailStep step) {
    if (lastStep_ == step) {
        return;
    }
    lastStep_ = step;
    if (onStep_) {
        onStep_(step);
    }
}
