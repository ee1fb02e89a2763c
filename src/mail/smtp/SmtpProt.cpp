#include "mail/smtp/SmtpProt.h"

#include <QLoggingCategory>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "mail/message/Base64.h"
#include "platform/PostLater.h"
#include "platform/SecretMemory.h"
#include "platform/SocketSupport.h"

Q_LOGGING_CATEGORY(lcSmtpClient, "tolvane.smtp.client", QtWarningMsg)

namespace {

// "500 Connection refused": the system's meaning, as the user reads it.
std::string SocketFailure(std::uint16_t errCode) {
    return "500 " + SocketErrorDesc(errCode);
}

// A reply code as a 16-bit completion code. A line without a usable code (none, negative, too
// large) must never read as success (0) or wrap around, so it counts as a plain failure.
std::uint16_t JudgedCode(int statusCode) {
    return statusCode > 0 && statusCode <= 0xFFFF ? static_cast<std::uint16_t>(statusCode) : 500;
}

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// "500 Certificate refused: <reason> (subject ...; issuer ...; SHA-256 ...)"
std::string TlsFailureResponse(std::uint16_t errCode, const TlsFailure& failure) {
    std::string text = SocketFailure(errCode);
    if (!failure.reason.empty()) {
        text += ": " + failure.reason;
    }
    if (!failure.sha256.empty()) {
        text += " (subject " + failure.subject + "; issuer " + failure.issuer + "; SHA-256 " +
                failure.sha256 + ")";
    }
    return text;
}

bool Offers(const std::vector<std::string>& offered, const char* name) {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
}

std::string Listed(const std::vector<std::string>& offered) {
    std::string list;
    for (const std::string& name : offered) {
        list += (list.empty() ? "" : " ") + name;
    }
    return list;
}

}  // namespace

// RFC 7628 3.1: the GS2 header names the user (',' and '=' escaped as in RFC 5801), then
// key=value pairs separated by %x01.
std::string OAuthBearerResponse(const std::string& user, const std::string& host,
                                const std::string& port, const std::string& token) {
    std::string name;
    for (const char c : user) {
        name += c == ',' ? std::string("=2C") : c == '=' ? std::string("=3D") : std::string(1, c);
    }
    std::string response = "n,a=" + name + ",\x01host=" + host + "\x01";
    if (!port.empty() && std::all_of(port.begin(), port.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        response += "port=" + port + "\x01";
    }
    return response + "auth=Bearer " + token + "\x01\x01";
}

std::string XOAuth2Response(const std::string& user, const std::string& token) {
    return "user=" + user +
           "\x01"
           "auth=Bearer " +
           token + "\x01\x01";
}

TCustomSmtpClient::TCustomSmtpClient(QObject* owner)
    : QObject(owner), socket_(std::make_unique<TWSocket>()) {
    socket_->OnSessionClosed = [this](TWSocket*, std::uint16_t errCode) {
        OnSocketClosed(errCode);
    };
    socket_->OnTlsDone = [this](TWSocket*, std::uint16_t errCode) { OnTlsDone(errCode); };
    UseTimers(SystemTimers());
}

TCustomSmtpClient::~TCustomSmtpClient() {
    // The socket goes first and closes without reporting anything back to this object.
    socket_->OnSessionClosed = nullptr;
    socket_->OnDnsLookupDone = nullptr;
    socket_->OnDataAvailable = nullptr;
    socket_->OnDataSent = nullptr;
    socket_->OnSessionConnected = nullptr;
    socket_->OnTlsDone = nullptr;
    socket_.reset();
}

void TCustomSmtpClient::SetContentType(TSmtpContentType value) {
    if (value == contentType_) {
        return;
    }
    contentType_ = value;
    contentTypeText_ = value == smtpHtml ? "text/html" : "text/plain";
}

bool TCustomSmtpClient::EhloOffers(const std::string& keyword) const {
    const std::string wanted = UpperCase(keyword);
    return std::any_of(ehloKeywords_.begin(), ehloKeywords_.end(), [&](const std::string& line) {
        const std::vector<std::string> words = Words(line);
        return !words.empty() && words.front() == wanted;
    });
}

std::vector<std::string> TCustomSmtpClient::AuthMechanisms() const {
    std::vector<std::string> mechanisms;
    for (const std::string& line : ehloKeywords_) {
        std::vector<std::string> words = Words(line);
        if (words.empty()) {
            continue;
        }
        // Old servers announce "AUTH=LOGIN PLAIN" beside (or instead of) "AUTH LOGIN PLAIN".
        if (words.front().rfind("AUTH=", 0) == 0) {
            words.front().erase(0, 5);
        } else if (words.front() == "AUTH") {
            words.erase(words.begin());
        } else {
            continue;
        }
        for (const std::string& word : words) {
            if (!word.empty() &&
                std::find(mechanisms.begin(), mechanisms.end(), word) == mechanisms.end()) {
                mechanisms.push_back(word);
            }
        }
    }
    return mechanisms;
}

bool TCustomSmtpClient::Encrypted() const {
    return socket_->Encrypted();
}

TlsFailure TCustomSmtpClient::LastTlsFailure() const {
    return socket_->LastTlsFailure();
}

std::string TCustomSmtpClient::MachineFqdn() const {
    return LocalFqdn();
}

// ---- notifications -------------------------------------------------------------------------

void TCustomSmtpClient::TriggerDisplay(const std::string& msg) {
    if (OnDisplay) {
        OnDisplay(this, msg);
    }
}

void TCustomSmtpClient::TriggerCommand(const std::string& msg) {
    if (OnCommand) {
        OnCommand(this, msg);
    }
}

void TCustomSmtpClient::TriggerResponse(const std::string& msg) {
    if (OnResponse) {
        OnResponse(this, msg);
    }
}

void TCustomSmtpClient::DoGetData(int LineNum, std::string& MsgLine, int MaxLen, bool& More) {
    if (OnGetData) {
        OnGetData(this, LineNum, MsgLine, MaxLen, More);
    } else {
        More = false;
    }
}

void TCustomSmtpClient::DoHeaderLine(std::string& Msg, int Size) {
    if (OnHeaderLine) {
        OnHeaderLine(this, Msg, Size);
    }
}

void TCustomSmtpClient::DoProcessHeader(TStrings& HdrLines) {
    if (OnProcessHeader) {
        OnProcessHeader(this, HdrLines);
    }
}

void TCustomSmtpClient::TriggerSessionConnected(std::uint16_t errCode) {
    if (OnSessionConnected) {
        OnSessionConnected(this, errCode);
    }
}

void TCustomSmtpClient::TriggerSessionClosed(std::uint16_t errCode) {
    if (OnSessionClosed) {
        OnSessionClosed(this, errCode);
    }
}

// ---- the dialogue's steps ------------------------------------------------------------------

const char* TCustomSmtpClient::StepName(Step step) {
    switch (step) {
        case Step::Idle:
            return "idle";
        case Step::Lookup:
            return "name lookup";
        case Step::TcpConnect:
            return "TCP connect";
        case Step::ImplicitHandshake:
            return "TLS handshake (implicit)";
        case Step::Greeting:
            return "greeting";
        case Step::HeloReply:
            return "reply to HELO";
        case Step::EhloReply:
            return "reply to EHLO";
        case Step::StartTlsReply:
            return "reply to STARTTLS";
        case Step::StartTlsHandshake:
            return "TLS handshake (STARTTLS)";
        case Step::AuthReply:
            return "reply to AUTH";
        case Step::AuthUserPrompt:
            return "AUTH LOGIN user prompt";
        case Step::AuthPasswordPrompt:
            return "AUTH LOGIN password prompt";
        case Step::AuthTokenReply:
            return "reply to the access token";
        case Step::MailFromReply:
            return "reply to MAIL FROM";
        case Step::RcptToReply:
            return "reply to RCPT TO";
        case Step::DataReply:
            return "reply to DATA";
        case Step::DataSent:
            return "data block sent";
        case Step::DataEndReply:
            return "reply to the end of the data";
        case Step::QuitReply:
            return "reply to QUIT";
        case Step::QuitClose:
            return "close after QUIT";
    }
    return "?";
}

TSmtpState TCustomSmtpClient::StateOf(Step step) {
    switch (step) {
        case Step::Idle:
            return smtpReady;
        case Step::Lookup:
            return smtpDnsLookup;
        case Step::TcpConnect:
        case Step::ImplicitHandshake:
            return smtpConnecting;
        case Step::Greeting:
            return smtpWaitingBanner;
        default:
            return smtpWaitingResponse;
    }
}

void TCustomSmtpClient::UseTimers(TimerSource& timers) {
    deadline_ = timers.MakeTimer([this] { OnDeadline(); });
}

// The one place where the dialogue moves on. A timeout restarts the deadline for what is now
// awaited; without one the running deadline goes on (the TCP connect shares the lookup's).
void TCustomSmtpClient::Await(Step step, std::chrono::milliseconds timeout,
                              const std::string& awaited) {
    if (step != step_) {
        qCDebug(lcSmtpClient) << StepName(step_) << "->" << StepName(step);
        step_ = step;
    }
    if (step == Step::Idle) {
        deadline_->Stop();
    } else if (timeout.count() > 0) {
        awaited_ = awaited;
        deadline_->Start(timeout);
    }
    SetState(StateOf(step));
}

void TCustomSmtpClient::SetState(TSmtpState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    if (OnStateChange) {
        OnStateChange(this);
    }
}

// ---- request bookkeeping -------------------------------------------------------------------

void TCustomSmtpClient::CheckReady() const {
    if (state_ != smtpReady && state_ != smtpInternalReady) {
        throw SmtpException("SMTP component not ready");
    }
}

void TCustomSmtpClient::CheckConnected() const {
    if (!connected_) {
        throw SmtpException("SMTP component not connected");
    }
}

void TCustomSmtpClient::Begin(TSmtpRequest request) {
    requestType_ = request;
    requestDone_ = false;
    reply_ = Reply{};  // lines nobody asked for are not the start of this request's reply
}

// ErrorMessage keeps the first failure since the last Connect.
void TCustomSmtpClient::RecordFailure() {
    if (errorMessage_.empty()) {
        errorMessage_ = lastResponse_;
    }
}

// A failure of the connection rather than a reply of the server.
void TCustomSmtpClient::FailWith(const std::string& response, std::uint16_t code,
                                 std::optional<MailError> failure) {
    lastResponse_ = response;
    statusCode_ = 500;
    RecordFailure();
    requestResult_ = code;
    FinishRequest(failure ? std::move(*failure) : FailureOf(code));
}

void TCustomSmtpClient::FinishRequest(std::uint16_t code) {
    FinishRequest(FailureOf(code));
}

void TCustomSmtpClient::FinishRequest(MailError failure) {
    if (requestDone_) {
        return;  // a later trigger of the same request (e.g. the close after a refusal)
    }
    requestDone_ = true;
    Await(Step::Idle);
    // RqType is read at delivery: a request started in between is the one named.
    PostLater(this, [this, failure = std::move(failure)]() mutable {
        failure_ = std::move(failure);
        if (OnRequestDone) {
            OnRequestDone(this, requestType_, failure_);
        }
    });
}

// The completion code in kind + code + detail, from what the client knows as it completes.
MailError TCustomSmtpClient::FailureOf(std::uint16_t code) const {
    if (code == 0) {
        return {};
    }
    if (code == sockerr::kInterrupted && requestType_ == smtpConnect && greetingRefusal_ != 0) {
        // A refused greeting ends the connection; the close completes Connect.
        return {ErrorKind::Reply, greetingRefusal_, lastResponse_};
    }
    if (code >= 200 && code < 600) {
        return {ErrorKind::Reply, code, lastResponse_};
    }
    if (code == kErrorTls) {
        const TlsFailure& failure = socket_->LastTlsFailure();
        return {ErrorKind::TlsHandshake, failure.clearTextPeer ? tlserr::kClearTextPeer : 0,
                failure.reason};
    }
    if (code == kErrorCertificate) {
        return {ErrorKind::Certificate, 0, socket_->LastTlsFailure().reason};
    }
    if (code == sockerr::kTimedOut && handshakeTimedOut_) {
        return {ErrorKind::TlsTimedOut, 0, lastResponse_};
    }
    return {ErrorKind::Connection, code, SocketErrorDesc(code)};
}

// Whether the reply has one of the accepted codes; a refusal is kept as the first failure.
bool TCustomSmtpClient::Judge(const Reply& reply, std::initializer_list<int> accepted) {
    if (std::find(accepted.begin(), accepted.end(), reply.code) != accepted.end()) {
        requestResult_ = 0;
        return true;
    }
    requestResult_ = JudgedCode(reply.code);
    RecordFailure();
    return false;
}

// The command goes on the wire; the trace and OnCommand see `shown` (credentials hidden).
void TCustomSmtpClient::WriteCommandLine(const std::string& command, const std::string& shown) {
    TriggerCommand(shown);
    TriggerDisplay("> " + shown);
    if (socket_->State() == wsConnected) {
        std::string line = command + "\r\n";
        socket_->SendStr(line);
        WipeSecret(line);  // it may carry a password
    }
}

void TCustomSmtpClient::Command(TSmtpRequest request, const std::string& command, Step awaited,
                                std::chrono::milliseconds timeout, const std::string& what) {
    Begin(request);
    Await(awaited, timeout, what);
    WriteCommandLine(command, command);
}

void TCustomSmtpClient::OnDeadline() {
    if (requestDone_) {
        return;
    }
    handshakeTimedOut_ = step_ == Step::ImplicitHandshake || step_ == Step::StartTlsHandshake;
    lastResponse_ = "500 Timed out waiting for " + awaited_;
    statusCode_ = 500;
    RecordFailure();
    requestResult_ = sockerr::kTimedOut;
    // Quit completes with 0 whatever happens: the server just did not close in time.
    FinishRequest(requestType_ == smtpQuit ? 0 : sockerr::kTimedOut);
    socket_->OnDnsLookupDone = nullptr;
    socket_->CancelDnsLookup();
    socket_->OnDataSent = nullptr;
    socket_->Abort();
    replyLines_.Clear();
}

// ---- Connect and the socket's events -------------------------------------------------------

void TCustomSmtpClient::Connect() {
    CheckReady();
    if (connected_) {
        throw SmtpException("SMTP component already connected");
    }
    Begin(smtpConnect);
    replyLines_.Clear();
    reply_ = Reply{};
    requestResult_ = 0;
    greetingRefusal_ = 0;
    errorMessage_.clear();
    lastResponse_.clear();
    ehloKeywords_.clear();
    if (SignOn.empty()) {
        PrefetchLocalFqdn();  // ready by the time EHLO needs it
    }
    socket_->OnDataSent = nullptr;
    socket_->OnDnsLookupDone = [this](TWSocket*, std::uint16_t errCode) {
        OnDnsLookupDone(errCode);
    };
    Await(Step::Lookup, Timeouts.Connect, "the connection to " + Host);
    try {
        socket_->DnsLookup(Host);
    } catch (...) {
        // Nothing was started: leave the client usable instead of stuck in the lookup state.
        requestDone_ = true;
        Await(Step::Idle);
        throw;
    }
}

void TCustomSmtpClient::OnDnsLookupDone(std::uint16_t errCode) {
    if (requestDone_) {
        return;
    }
    if (errCode != 0) {
        FailWith(SocketFailure(errCode), errCode);
        return;
    }
    socket_->Addr = socket_->DnsResult();
    socket_->LocalAddr = LocalAddr;
    socket_->Proto = "tcp";
    socket_->Port = Port;
    socket_->OnSessionConnected = [this](TWSocket*, std::uint16_t code) {
        OnSocketConnected(code);
    };
    socket_->OnDataAvailable = [this](TWSocket*, std::uint16_t code) {
        OnSocketDataAvailable(code);
    };
    Await(Step::TcpConnect);
    try {
        socket_->Connect();
    } catch (const ESocketException& error) {
        // The socket may not have got as far as an error number; never report success then.
        const int lastError = socket_->LastError();
        FailWith(std::string("500 ") + error.what(),
                 lastError != 0 ? static_cast<std::uint16_t>(lastError) : 500,
                 MailError{ErrorKind::Local, localerr::kCannotConnect, error.what()});
    }
}

void TCustomSmtpClient::OnSocketConnected(std::uint16_t errCode) {
    if (errCode != 0) {
        connected_ = false;
        FailWith(SocketFailure(errCode), errCode);
        socket_->Close();
        return;
    }
    connected_ = true;
    if (Tls == TlsMode::Implicit) {
        StartHandshake(Step::ImplicitHandshake);
        return;
    }
    Await(Step::Greeting, Timeouts.Greeting, "the greeting");
}

void TCustomSmtpClient::OnSocketClosed(std::uint16_t errCode) {
    connected_ = false;
    socket_->OnDataSent = nullptr;
    TriggerSessionClosed(errCode);
    FinishRequest(requestType_ == smtpQuit ? 0 : sockerr::kInterrupted);
}

// A handshake counts as a command for the timeouts. The session it opens is a new one: what
// the server offered in clear text no longer holds.
void TCustomSmtpClient::StartHandshake(Step step) {
    handshakeTimedOut_ = false;
    Await(step, Timeouts.Command, "the TLS handshake");
    ehloKeywords_.clear();
    replyLines_.Clear();
    reply_ = Reply{};
    TriggerDisplay("* TLS handshake with " + Host);
    if (OnTlsHandshake) {
        OnTlsHandshake(this);
    }
    socket_->StartTls(Host, Verify);
}

void TCustomSmtpClient::OnTlsDone(std::uint16_t errCode) {
    if (requestDone_ || (step_ != Step::ImplicitHandshake && step_ != Step::StartTlsHandshake)) {
        return;
    }
    const TlsFailure details = socket_->LastTlsFailure();
    if (errCode != 0) {
        TriggerDisplay("* TLS failed: " + details.reason);
        FailWith(TlsFailureResponse(errCode, details), errCode);
        return;  // the socket closes the connection next
    }
    TriggerDisplay("* TLS established; certificate " + details.subject + ", SHA-256 " +
                   details.sha256);
    if (step_ == Step::ImplicitHandshake) {
        Await(Step::Greeting, Timeouts.Greeting, "the greeting");
        return;
    }
    FinishRequest(0);
}

void TCustomSmtpClient::OnSocketDataAvailable(std::uint16_t) {
    std::array<char, SmtpReplyLines::kCapacity> chunk{};
    for (;;) {
        const int received = socket_->Receive(chunk.data(), static_cast<int>(replyLines_.Room()));
        if (received <= 0) {
            return;
        }
        replyLines_.Append(chunk.data(), static_cast<std::size_t>(received));
        std::string line;
        while (replyLines_.NextLine(line)) {
            lastResponse_ = line;
            TriggerResponse(line);
            if (!TakeReplyLine(line)) {
                return;
            }
        }
    }
}

// Collects the lines of a reply; its last line hands the whole reply to the step's handler.
bool TCustomSmtpClient::TakeReplyLine(const std::string& line) {
    TriggerDisplay("< " + line);
    const TReplyCode code = ReadReplyCode(line);
    statusCode_ = code.Code;
    if (StateOf(step_) != smtpWaitingResponse && step_ != Step::Greeting) {
        reply_ = Reply{};
        return true;  // nobody asked: shown, not judged
    }
    if (reply_.lines.size() < kMaxReplyLines) {
        reply_.lines.push_back(line);  // a server cannot grow a reply without bound
    }
    if (code.Continuation) {
        return true;
    }
    Reply complete = std::move(reply_);
    reply_ = Reply{};
    complete.code = code.Code;
    return OnReply(complete);
}

bool TCustomSmtpClient::OnReply(const Reply& reply) {
    switch (step_) {
        case Step::Greeting:
            return OnGreeting(reply);
        case Step::HeloReply:
            OnHeloReply(reply);
            return true;
        case Step::EhloReply:
            OnEhloReply(reply);
            return true;
        case Step::StartTlsReply:
            return OnStartTlsReply(reply);
        case Step::AuthReply:
            OnAuthReply(reply);
            return true;
        case Step::AuthUserPrompt:
            OnAuthUserPrompt(reply);
            return true;
        case Step::AuthPasswordPrompt:
            OnAuthPasswordPrompt(reply);
            return true;
        case Step::AuthTokenReply:
            OnAuthTokenReply(reply);
            return true;
        case Step::MailFromReply:
            OnMailFromReply(reply);
            return true;
        case Step::RcptToReply:
            OnRcptToReply(reply);
            return true;
        case Step::DataReply:
            OnDataReply(reply);
            return true;
        case Step::DataEndReply:
            OnDataEndReply(reply);
            return true;
        case Step::QuitReply:
            OnQuitReply(reply);
            return true;
        default:
            return true;  // a reply nobody waits for (during the data, after QUIT)
    }
}

// ---- the handlers of the awaited replies ---------------------------------------------------

bool TCustomSmtpClient::OnGreeting(const Reply& reply) {
    if (!Judge(reply, {220})) {
        greetingRefusal_ = reply.code;
        replyLines_.Clear();
        socket_->Close();  // its closing completes Connect with 10004
        return false;
    }
    TriggerSessionConnected(0);
    FinishRequest(0);
    return true;
}

void TCustomSmtpClient::OnHeloReply(const Reply& reply) {
    Judge(reply, {250});
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

void TCustomSmtpClient::OnEhloReply(const Reply& reply) {
    if (Judge(reply, {250})) {
        for (std::size_t i = 1; i < reply.lines.size(); ++i) {
            const std::string& line = reply.lines[i];
            ehloKeywords_.push_back(UpperCase(line.size() > 4 ? line.substr(4) : std::string()));
        }
    }
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

bool TCustomSmtpClient::OnStartTlsReply(const Reply& reply) {
    if (!Judge(reply, {220})) {
        FinishRequest(static_cast<std::uint16_t>(requestResult_));
        return true;
    }
    StartHandshake(Step::StartTlsHandshake);
    return false;  // anything after the 220 came in clear text: never read as a reply
}

void TCustomSmtpClient::OnAuthReply(const Reply& reply) {
    Judge(reply, {235});
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

void TCustomSmtpClient::OnAuthUserPrompt(const Reply& reply) {
    if (!Judge(reply, {334})) {
        FinishRequest(static_cast<std::uint16_t>(requestResult_));
        return;
    }
    Await(Step::AuthPasswordPrompt, Timeouts.Command, "the reply to AUTH LOGIN");
    WriteCommandLine(EncodeBase64(Username), kHidden);
}

void TCustomSmtpClient::OnAuthPasswordPrompt(const Reply& reply) {
    if (!Judge(reply, {334})) {
        FinishRequest(static_cast<std::uint16_t>(requestResult_));
        return;
    }
    Await(Step::AuthReply, Timeouts.Command, "the reply to AUTH LOGIN");
    std::string encoded = EncodeBase64(Password);
    WriteCommandLine(encoded, kHidden);
    WipeSecret(encoded);
}

// 334 after a token is no question but the provider's reason in base64 JSON (RFC 7628 3.2.2;
// XOAUTH2 does the same). The client must still answer before the server gives its verdict:
// OAUTHBEARER's answer is a lone %x01 (RFC 7628 3.2.3), XOAUTH2's an empty line.
void TCustomSmtpClient::OnAuthTokenReply(const Reply& reply) {
    if (reply.code != 334) {
        OnAuthReply(reply);
        return;
    }
    const std::string& line = reply.lines.back();
    const std::string status =
        QByteArray::fromBase64(QByteArray::fromStdString(line.size() > 4 ? line.substr(4) : ""))
            .toStdString();
    TriggerDisplay("* the server refused the access token: " + status);
    Await(Step::AuthReply, Timeouts.Command, "the final reply to the access token");
    WriteCommandLine(oauthBearer_ ? EncodeBase64(std::string(1, '\x01')) : std::string(), "");
}

void TCustomSmtpClient::OnMailFromReply(const Reply& reply) {
    Judge(reply, {250});
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

// Every recipient is asked; the request completes with the last reply, and ErrorMessage keeps
// the first refusal.
void TCustomSmtpClient::OnRcptToReply(const Reply& reply) {
    Judge(reply, {250, 251});
    if (itemIndex_ < RcptName.size()) {
        SendNextRecipient();
        return;
    }
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

void TCustomSmtpClient::OnDataReply(const Reply& reply) {
    if (!Judge(reply, {354})) {
        FinishRequest(static_cast<std::uint16_t>(requestResult_));
        return;
    }
    SendNextDataLines();
}

void TCustomSmtpClient::OnDataEndReply(const Reply& reply) {
    Judge(reply, {250});
    FinishRequest(static_cast<std::uint16_t>(requestResult_));
}

// Quit completes when the server closes the connection, whatever it answered.
void TCustomSmtpClient::OnQuitReply(const Reply& reply) {
    Judge(reply, {221});
    Await(Step::QuitClose);
}

// ---- the commands --------------------------------------------------------------------------

// SignOn when set; else the machine's FQDN; else the connection's own address (RFC 5321
// 4.1.1.1: a name without a dot is no FQDN, and exchangers refuse it).
std::string TCustomSmtpClient::SignOnName() const {
    if (!SignOn.empty()) {
        RefuseLineBreaks(SignOn, "SignOn");
        std::string name = SignOn;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    }
    const std::string fqdn = MachineFqdn();
    if (fqdn.find('.') != std::string::npos) {
        return fqdn;
    }
    const std::string literal = AddressLiteral(socket_->LocalAddress());
    return literal.empty() ? LocalHostName() : literal;
}

void TCustomSmtpClient::Helo() {
    CheckReady();
    CheckConnected();
    Command(smtpHelo, "HELO " + SignOnName(), Step::HeloReply, Timeouts.Command,
            "the reply to HELO");
}

void TCustomSmtpClient::Ehlo() {
    CheckReady();
    CheckConnected();
    const std::string name = SignOnName();
    ehloKeywords_.clear();
    Command(smtpEhlo, "EHLO " + name, Step::EhloReply, Timeouts.Command, "the reply to EHLO");
}

void TCustomSmtpClient::StartTls() {
    CheckReady();
    CheckConnected();
    if (Encrypted()) {
        throw SmtpException("TLS is already on");
    }
    Command(smtpStartTls, "STARTTLS", Step::StartTlsReply, Timeouts.Command,
            "the reply to STARTTLS");
}

void TCustomSmtpClient::Auth() {
    CheckReady();
    CheckConnected();
    if (!Encrypted()) {
        throw SmtpAuthImpossible(false, {});
    }
    const std::vector<std::string> offered = AuthMechanisms();
    if (!AccessToken.empty()) {
        AuthWithToken(offered);
        return;
    }
    if (!Offers(offered, "PLAIN") && !Offers(offered, "LOGIN")) {
        throw SmtpAuthImpossible(true, Listed(offered));
    }
    Begin(smtpAuth);
    if (Offers(offered, "PLAIN")) {
        Await(Step::AuthReply, Timeouts.Command, "the reply to AUTH PLAIN");
        WriteInitialResponse("PLAIN", std::string(1, '\0') + Username + '\0' + Password);
        return;
    }
    Await(Step::AuthUserPrompt, Timeouts.Command, "the reply to AUTH LOGIN");
    WriteCommandLine("AUTH LOGIN", "AUTH LOGIN");
}

// The token goes as the initial response, so that a server that takes it answers 235 at once.
void TCustomSmtpClient::AuthWithToken(const std::vector<std::string>& offered) {
    oauthBearer_ = Offers(offered, "OAUTHBEARER");
    if (!oauthBearer_ && !Offers(offered, "XOAUTH2")) {
        throw SmtpAuthImpossible(true, Listed(offered), true);
    }
    RefuseLineBreaks(Username, "Username");
    Begin(smtpAuth);
    Await(Step::AuthTokenReply, Timeouts.Command, "the reply to the access token");
    WriteInitialResponse(oauthBearer_ ? "OAUTHBEARER" : "XOAUTH2",
                         oauthBearer_ ? OAuthBearerResponse(Username, Host, Port, AccessToken)
                                      : XOAuth2Response(Username, AccessToken));
}

// RFC 4954 4: AUTH with the mechanism's first response; the trace names the mechanism only,
// and no copy of the credentials outlives the call.
void TCustomSmtpClient::WriteInitialResponse(const std::string& mechanism, std::string response) {
    std::string encoded = EncodeBase64(response);
    WipeSecret(response);
    std::string command = "AUTH " + mechanism + " " + encoded;
    WipeSecret(encoded);
    WriteCommandLine(command, "AUTH " + mechanism + " " + kHidden);
    WipeSecret(command);
}

void TCustomSmtpClient::MailFrom() {
    RefuseLineBreaks(FromName, "FromName");
    const std::string address = SplitAddress(FromName).Address;
    CheckReady();
    CheckConnected();
    std::string command = "MAIL FROM:<" + address + ">";
    if (DeclaredSize != 0 && OfferedSize()) {
        command += " SIZE=" + std::to_string(DeclaredSize);
    }
    Command(smtpMailFrom, command, Step::MailFromReply, Timeouts.Command, "the reply to MAIL FROM");
}

std::optional<std::uint64_t> TCustomSmtpClient::OfferedSize() const {
    for (const std::string& keyword : ehloKeywords_) {
        if (keyword != "SIZE" && !keyword.starts_with("SIZE ")) {
            continue;
        }
        // A number that does not parse, or none, names no limit: it must not stop a mail.
        std::uint64_t limit = 0;
        const char* end = keyword.data() + keyword.size();
        const char* digits = keyword.data() + std::min<std::size_t>(5, keyword.size());
        return std::from_chars(digits, end, limit).ec == std::errc() ? limit : 0;
    }
    return std::nullopt;
}

std::uint64_t TCustomSmtpClient::MessageSize() {
    TStrings header;
    if (!OwnHeaders) {
        AddHeaderBlock(header, HeaderValues(), Clock);
    }
    std::uint64_t size = 2;  // the empty line after the header block
    for (const std::string& line : header) {
        size += line.size() + 2;
    }
    return size + BodySize();
}

std::uint64_t TCustomSmtpClient::BodySize() {
    std::uint64_t size = 0;
    for (const std::string& line : MailMessage) {
        size += line.size() + 2;
    }
    return size;
}

void TCustomSmtpClient::RcptTo() {
    if (RcptName.empty()) {
        throw SmtpException("RcptName list is empty");
    }
    for (std::size_t i = 0; i < RcptName.size(); ++i) {
        RefuseLineBreaks(RcptName[i], "RcptName[" + std::to_string(i) + "]");
    }
    CheckReady();
    CheckConnected();
    itemIndex_ = 0;
    SendNextRecipient();
}

void TCustomSmtpClient::SendNextRecipient() {
    const std::size_t index = itemIndex_++;
    const std::string address = SplitAddress(RcptName.at(index)).Address;
    Command(smtpRcptTo, "RCPT TO:<" + address + ">", Step::RcptToReply, Timeouts.Command,
            "the reply to RCPT TO");
}

THeaderValues TCustomSmtpClient::HeaderValues() const {
    THeaderValues values;
    values.HdrReplyTo = HdrReplyTo;
    values.HdrReturnPath = HdrReturnPath;
    values.HdrFrom = HdrFrom;
    values.HdrTo = HdrTo;
    values.HdrCc = HdrCc;
    values.HdrSubject = HdrSubject;
    values.HdrSender = HdrSender;
    values.HdrPriority = HdrPriority;
    values.AutoSubmitted = HdrAutoSubmitted;
    values.ContentTypeText = contentTypeText_;
    values.CharSet = CharSet;
    return values;
}

void TCustomSmtpClient::Data() {
    // Checked before the header block is built, so a refused Data leaves no trace.
    CheckReady();
    CheckConnected();
    lineNum_ = 0;
    more_ = true;
    itemIndex_ = 0;
    hdrLines_.clear();
    if (!OwnHeaders) {
        AddHeaderBlock(hdrLines_, HeaderValues(), Clock);
        DoProcessHeader(hdrLines_);
        hdrLines_.emplace_back();
    }
    Command(smtpData, "DATA", Step::DataReply, Timeouts.DataCommand, "the reply to DATA");
}

// The data pump: header lines, then the body's wire bytes, one send window at a time; then
// it waits for the socket to report them sent. The final "." goes out when the body has ended.
void TCustomSmtpClient::SendNextDataLines() {
    if (!connected_) {
        socket_->OnDataSent = nullptr;
        return;  // the request completes through the connection's closing
    }
    std::string window;
    window.reserve(kDataSendWindow + kMaxDataLineLength + 3);
    while (window.size() < kDataSendWindow && itemIndex_ < hdrLines_.size() && connected_) {
        std::string line = hdrLines_[itemIndex_++];
        DoHeaderLine(line, kLineBufferSize);
        window += line;  // header lines are never dot-doubled
        window += "\r\n";
    }
    bool more = true;
    if (connected_ && itemIndex_ >= hdrLines_.size() && window.size() < kDataSendWindow) {
        more = AppendBody(window, kDataSendWindow);
    }
    if (!connected_) {
        socket_->OnDataSent = nullptr;
        return;  // a hook aborted the connection
    }
    if (OnDisplay) {
        TraceDataLines(window);  // a long message is not copied for nobody
    }
    socket_->PutDataInSendBuffer(std::move(window));
    if (!more) {
        socket_->OnDataSent = nullptr;
        socket_->SendLowWater = 0;
        Await(Step::DataEndReply, Timeouts.DataEnd, "the reply to the end of the data");
        WriteCommandLine(".", ".");
        return;
    }
    socket_->OnDataSent = [this](TWSocket*, std::uint16_t) { SendNextDataLines(); };
    socket_->SendLowWater = static_cast<std::int64_t>(kDataSendWindow / 2);
    Await(Step::DataSent, Timeouts.DataBlock, "the data to be sent");
    socket_->SendStr(std::string());
}

void TCustomSmtpClient::TraceDataLines(std::string_view wire) {
    for (std::size_t at = 0; at < wire.size();) {
        const std::size_t end = std::min(wire.find("\r\n", at), wire.size());
        TriggerDisplay("> " + std::string(wire.substr(at, end - at)));
        at = end + 2;
    }
}

// Lines from DoGetData, one call each: cut to what the wire allows, a leading "." doubled.
bool TCustomSmtpClient::AppendBody(std::string& out, std::size_t budget) {
    std::string line;
    while (out.size() < budget && more_) {
        ++lineNum_;
        line.clear();
        try {
            DoGetData(lineNum_, line, kMaxDataLineLength, more_);
        } catch (...) {
            more_ = false;  // a failing body hook ends the body
        }
        if (!more_ || !connected_) {
            break;
        }
        if (line.size() > static_cast<std::size_t>(kMaxDataLineLength)) {
            line.resize(kMaxDataLineLength);
        }
        if (!line.empty() && line.front() == '.') {
            out += '.';
        }
        out += line;
        out += "\r\n";
    }
    return more_;
}

void TCustomSmtpClient::Quit() {
    CheckReady();
    if (!connected_) {
        Begin(smtpQuit);
        FinishRequest(0);
        return;
    }
    Command(smtpQuit, "QUIT", Step::QuitReply, Timeouts.Quit, "the server to close");
}

void TCustomSmtpClient::Abort() {
    socket_->CancelDnsLookup();  // completes a pending Connect with 10004
    socket_->OnDataSent = nullptr;
    socket_->Abort();  // completes a pending request with 10004 (0 for Quit)
    replyLines_.Clear();
    reply_ = Reply{};
    Await(Step::Idle);
}
