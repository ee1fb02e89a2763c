/*
 * Obtains OAuth tokens in two ways: by polling with a device code, or by catching a browser's
 * redirect on a local port. The device path goes from Start to OnDeviceCode, then circles between
 * Poll and OnPollAnswer under two timers. The browser path listens first, hands out the address,
 * and takes the redirect through OnConnection and OnRequest into the token exchange. Both turn the
 * token endpoint's answer into a result with FromTokenAnswer and end in their own Finish, where
 * done_ lets the first outcome stand. Callbacks have to be set before Start.
 */
#include "mail/oauth/SignInFlows.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include "platform/PostLater.h"
#include "texts/InterfaceTexts.h"

namespace {

// The endpoint's refusal in words: its error code, and its description when it gave one.
QString RefusalWords(const EndpointReply& reply) {
    const QString code = QString::fromStdString(reply.error);
    return reply.errorDescription.isEmpty() ? code : code + ": " + reply.errorDescription;
}

SignInResult Failed(const QString& why) {
    return {false, {}, why};
}

// Why an endpoint gave no answer to use: unreached, or its refusal in words.
QString FailureWords(const EndpointReply& reply) {
    return reply.status == EndpointReply::Status::Error ? RefusalWords(reply) : reply.failure;
}

// Success needs three things in turn: an Ok reply, a readable grant and a refresh token. The
// user's refusal gets its own text instead of the raw error code.
SignInResult FromTokenAnswer(const EndpointReply& reply) {
    if (reply.status != EndpointReply::Status::Ok) {
        return Failed(reply.error == "access_denied" ? LoadQText(texts::SignInDenied)
                                                     : FailureWords(reply));
    }
    const std::optional<TokenGrant> grant = ReadTokenGrant(reply.body);
    if (!grant) {
        return Failed(LoadQText(texts::OAuthBadAnswer));
    }
    // An empty refresh token is fine when renewing, where the old one goes on, but a first sign-in
    // has no old one to keep.
    if (grant->refreshToken.empty()) {
        return Failed(LoadQText(texts::SignInNoRefreshToken));
    }
    return {true, *grant, {}};
}

QByteArray Page(const QString& text) {
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Tolvane</title></head>"
            "<body><p>" +
            text.toHtmlEscaped() + "</p></body></html>")
        .toUtf8();
}

}  // namespace

// ---- the device authorization grant ----------------------------------------------------

DeviceSignIn::DeviceSignIn(OAuthClient& client, OAuthSettings settings, TimerSource& timers)
    : client_(client),
      settings_(std::move(settings)),
      pollTimer_(timers.MakeTimer([this] { Poll(); })),
      expiry_(timers.MakeTimer([this] { Finish(Failed(LoadQText(texts::SignInExpired))); })) {}

void DeviceSignIn::Start() {
    client_.Post(settings_.deviceUrl, DeviceCodeForm(settings_),
                 [this](const EndpointReply& reply) { OnDeviceCode(reply); });
}

void DeviceSignIn::OnDeviceCode(const EndpointReply& reply) {
    if (reply.status != EndpointReply::Status::Ok) {
        Finish(Failed(FailureWords(reply)));
        return;
    }
    const QJsonObject& body = reply.body;
    deviceCode_ = body.value("device_code").toString().toStdString();
    DevicePrompt prompt;
    prompt.userCode = body.value("user_code").toString();
    // Google spells it verification_url.
    prompt.verificationUri = body.value("verification_uri").toString();
    if (prompt.verificationUri.isEmpty()) {
        prompt.verificationUri = body.value("verification_url").toString();
    }
    // A missing lifetime counts as 900 seconds; an explicit 0 or less is kept and fails the check
    // below.
    prompt.expiresIn = std::chrono::seconds(body.value("expires_in").toInt(900));
    if (const int interval = body.value("interval").toInt(0); interval > 0) {
        interval_ = std::chrono::seconds(interval);
    }
    if (deviceCode_.empty() || prompt.userCode.isEmpty() || prompt.verificationUri.isEmpty() ||
        prompt.expiresIn.count() <= 0) {
        Finish(Failed(LoadQText(texts::OAuthBadAnswer)));
        return;
    }
    if (OnPrompt) {
        OnPrompt(prompt);
    }
    expiry_->Start(prompt.expiresIn);
    pollTimer_->Start(interval_);
}

// The poll timer fires once and is started again only by OnPollAnswer, so the polls of a sign-in
// do not overlap.
void DeviceSignIn::Poll() {
    client_.Post(settings_.tokenUrl, DevicePollForm(settings_, deviceCode_),
                 [this](const EndpointReply& reply) { OnPollAnswer(reply); });
}

// RFC 8628 3.5: pending means ask again after the interval, slow_down the same with five
// seconds more from now on; a connection that failed is tried again until the code expires.
void DeviceSignIn::OnPollAnswer(const EndpointReply& reply) {
    // A poll sent before the code expired may be answered after Finish; going on would start the
    // stopped timer again.
    if (done_) {
        return;
    }
    if (reply.status == EndpointReply::Status::Unreachable ||
        reply.error == "authorization_pending" || reply.error == "slow_down") {
        if (reply.error == "slow_down") {
            // The increase lasts: from 5 seconds, two slow_down answers lead to 10 and then 15.
            interval_ += std::chrono::seconds(5);
        }
        pollTimer_->Start(interval_);
        return;
    }
    if (reply.error == "expired_token") {
        Finish(Failed(LoadQText(texts::SignInExpired)));
        return;
    }
    Finish(FromTokenAnswer(reply));
}

void DeviceSignIn::Finish(SignInResult result) {
    if (done_) {
        return;
    }
    done_ = true;
    pollTimer_->Stop();
    expiry_->Stop();
    if (OnDone) {
        OnDone(result);
    }
}

// ---- the browser with a loopback redirect -------------------------------------------------

BrowserSignIn::BrowserSignIn(OAuthClient& client, OAuthSettings settings, TimerSource& timers,
                             QObject* parent)
    : QObject(parent),
      client_(client),
      settings_(std::move(settings)),
      limit_(timers.MakeTimer([this] {
          // The limit is shown in minutes, with a fraction if need be: 300000 ms gives 5, 90000 ms
          // gives 1.5.
          Finish(Failed(LoadQText(texts::SignInTimedOut).arg(TimeLimit.count() / 60000.0)));
      })) {}

// Defined here, where QTcpServer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
BrowserSignIn::~BrowserSignIn() = default;

void BrowserSignIn::Start(const std::string& loginHint) {
    server_ = std::make_unique<QTcpServer>();
    connect(server_.get(), &QTcpServer::newConnection, this, [this] { OnConnection(); });
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        const QString why = server_->errorString();
        PostLater(this,
                  [this, why] { Finish(Failed(LoadQText(texts::SignInNoListener).arg(why))); });
        return;
    }
    pkce_ = MakePkcePair();
    state_ = RandomState();
    const std::uint16_t port = server_->serverPort();
    // RFC 8252 8.3 prefers the address; Microsoft's portal registers only the name.
    const bool byName = settings_.provider == OAuthProvider::Microsoft;
    if (byName) {
        server6_ = std::make_unique<QTcpServer>();
        connect(server6_.get(), &QTcpServer::newConnection, this, [this] { OnConnection(); });
        server6_->listen(QHostAddress::LocalHostIPv6, port);  // a machine without IPv6 has none
    }
    // Kept as a member because the token request must repeat the exact redirect address of the
    // authorization request. With port 49152 it ends in ":49152/".
    redirectUri_ = std::string(byName ? "http://localhost:" : "http://127.0.0.1:") +
                   std::to_string(port) + "/";
    limit_->Start(TimeLimit);
    if (OnAddress) {
        OnAddress(AuthorizationAddress(settings_, redirectUri_, state_, pkce_.challenge, loginHint),
                  port);
    }
}

// Stops new connections but leaves accepted sockets open, so the browser can still get its page.
// Either server may be null, and closing twice does no harm.
void BrowserSignIn::CloseListeners() {
    for (QTcpServer* server : {server_.get(), server6_.get()}) {
        if (server) {
            server->close();
        }
    }
}

// Also ends a sign-in whose token exchange is running: the Finish of the late answer returns at
// once.
void BrowserSignIn::Cancel() {
    Finish(Failed(LoadQText(texts::SignInCanceled)));
}

void BrowserSignIn::OnConnection() {
    for (QTcpServer* server : {server_.get(), server6_.get()}) {
        while (QTcpSocket* socket = server ? server->nextPendingConnection() : nullptr) {
            // A socket belongs to its server by default; moving it here lets it outlive that
            // server.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
}

// Only the request line matters; a request that does not end its head within kMaxRequest
// bytes, or does not carry this sign-in's state, is answered and forgotten.
void BrowserSignIn::OnRequest(QTcpSocket* socket) {
    if (done_ || exchanging_) {
        return;
    }
    // Peeking leaves the bytes buffered, so a head that arrives in pieces is searched from its
    // start each time. At 8192 bytes without a blank line the connection is dropped.
    const QByteArray seen = socket->peek(kMaxRequest);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (static_cast<std::size_t>(seen.size()) >= kMaxRequest) {
            socket->abort();
        }
        return;
    }
    const QByteArray line = seen.left(seen.indexOf("\r\n"));
    socket->read(end + 4);
    const QList<QByteArray> words = line.split(' ');
    // "GET /?code=abc&state=xyz HTTP/1.1" splits into three words, the second being the target.
    // Anything else yields an empty URL, which has no state and fails the next check.
    const QUrl target(words.size() == 3 && words[0] == "GET" ? QString::fromLatin1(words[1])
                                                             : QString());
    const QUrlQuery query(target);
    // The state is checked before error and code, so a stray request cannot end the sign-in; the
    // listeners stay open for the real redirect. A missing state reads as empty, hence the test
    // that state_ itself is not.
    if (query.queryItemValue("state", QUrl::FullyDecoded).toStdString() != state_ ||
        state_.empty()) {
        Answer(socket, false, LoadQText(texts::SignInStateMismatch));
        return;
    }
    const QString error = query.queryItemValue("error", QUrl::FullyDecoded);
    const std::string code = query.queryItemValue("code", QUrl::FullyDecoded).toStdString();
    if (!error.isEmpty() || code.empty()) {
        const QString why = error == u"access_denied" ? LoadQText(texts::SignInDenied)
                                                      : error.left(100).toHtmlEscaped();
        Answer(socket, false, why);
        Finish(Failed(why));
        return;
    }
    exchanging_ = true;
    CloseListeners();  // one answer only: later requests find nobody listening
    client_.Post(settings_.tokenUrl, CodeForm(settings_, code, redirectUri_, pkce_.verifier),
                 [this, socket = QPointer<QTcpSocket>(socket)](const EndpointReply& reply) {
                     // The browser's page waits for the exchange so that it can show the real
                     // outcome. If the browser has closed the connection meanwhile, the socket is
                     // deleted and the QPointer is null.
                     SignInResult result = FromTokenAnswer(reply);
                     if (socket) {
                         Answer(socket, result.ok, result.failure);
                     }
                     Finish(std::move(result));
                 });
}

void BrowserSignIn::Answer(QTcpSocket* socket, bool ok, const QString& failure) {
    const QByteArray page = Page(ok ? LoadQText(texts::SignInPageDone)
                                    : LoadQText(texts::SignInPageFailed).arg(failure));
    socket->write(QByteArray(ok ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n") +
                  "Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                  "Connection: close\r\nContent-Length: " +
                  QByteArray::number(page.size()) + "\r\n\r\n" + page);
    // Closes once the pending bytes are written; the disconnected signal then deletes the socket.
    socket->disconnectFromHost();
}

void BrowserSignIn::Finish(SignInResult result) {
    if (done_) {
        return;
    }
    done_ = true;
    limit_->Stop();
    CloseListeners();
    pkce_ = PkcePair{};
    // Posted, so that OnDone does not run inside Cancel or a socket's handler.
    PostLater(this, [this, result = std::move(result)] {
        if (OnDone) {
            OnDone(result);
        }
    });
}
