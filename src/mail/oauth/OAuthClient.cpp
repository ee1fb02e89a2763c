/*
 * Builds the forms and the browser address of OAuth 2.0 sign-ins, posts forms to an endpoint and
 * sorts what comes back into answer, refusal or failure. The challenge from MakePkcePair belongs
 * in AuthorizationAddress and its verifier in the later CodeForm; RefreshForm and the two device
 * forms serve the other grants. Post sends a form and hands an EndpointReply to a callback, and
 * ReadTokenGrant and IdTokenAccount extract tokens and the account name. The free functions keep
 * no state; OAuthClient holds the network manager and the CA file's path.
 */
#include "mail/oauth/OAuthClient.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include "platform/PemCertificates.h"
#include "texts/InterfaceTexts.h"

namespace {

// 32 bytes give 43 characters and 16 give 22; without padding, and with "-" and "_" for "+" and
// "/", the text needs no escaping in a URL.
std::string Base64Url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

QByteArray RandomBytes(int count) {
    QByteArray bytes(count, '\0');
    // The system generator draws on the operating system's random source, because verifier and
    // state must not be predictable. bounded(256) gives 0 to 255.
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& byte : bytes) {
        byte = static_cast<char>(random->bounded(256));
    }
    return bytes;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

void AddClient(QUrlQuery& form, const OAuthSettings& settings) {
    form.addQueryItem("client_id", Text(settings.clientId));
    // When no secret is set, the parameter is left out rather than sent empty.
    if (!settings.clientSecret.empty()) {
        form.addQueryItem("client_secret", Text(settings.clientSecret));
    }
}

// Form values are percent-encoded whole: a "+" or "&" in a token must reach the server intact.
QByteArray FormBody(const QUrlQuery& form) {
    QByteArray body;
    // QUrlQuery leaves a "+" as it is, and a form reader takes that for a space; so the items are
    // taken decoded and encoded afresh: "a+b" becomes "a%2Bb".
    for (const auto& [key, value] : form.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty()) {
            body += '&';
        }
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

EndpointReply Unreachable(const QString& why) {
    EndpointReply reply;
    reply.failure = why;
    return reply;
}

// 2xx with a JSON object is an answer; 4xx with an "error" member the endpoint's refusal
// (RFC 6749 5.2 uses 400 and 401); anything else a failure to reach it.
EndpointReply ReadAnswer(int status, const QByteArray& data) {
    // Data that is not JSON gives an empty object, so the error text stays empty below: a 400 with
    // an HTML page ends as "HTTP 400", while one with an "error" member is a refusal.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    const QJsonObject body = document.object();
    if (status >= 200 && status < 300 && document.isObject()) {
        return {EndpointReply::Status::Ok, body, {}, {}, {}};
    }
    const QString error = body.value("error").toString();
    if (status >= 400 && status < 500 && !error.isEmpty()) {
        return {EndpointReply::Status::Error,
                body,
                error.toStdString(),
                body.value("error_description").toString().left(300),
                {}};
    }
    return Unreachable(status != 0 ? QStringLiteral("HTTP %1").arg(status)
                                   : LoadQText(texts::OAuthBadAnswer));
}

}  // namespace

std::optional<TokenGrant> ReadTokenGrant(const QJsonObject& body) {
    const QString access = body.value("access_token").toString();
    const QString type = body.value("token_type").toString();
    // A missing token_type reads as empty and is refused like a foreign one; the case of "Bearer"
    // does not matter. A missing refresh_token or id_token only leaves its field empty.
    if (access.isEmpty() || type.compare("Bearer", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    TokenGrant grant;
    grant.accessToken = access.toStdString();
    grant.refreshToken = body.value("refresh_token").toString().toStdString();
    grant.idToken = body.value("id_token").toString().toStdString();
    // Some endpoints send the lifetime as a string.
    const QJsonValue expires = body.value("expires_in");
    const qint64 seconds = expires.isString() ? expires.toString().toLongLong()
                                              : static_cast<qint64>(expires.toDouble());
    // A missing, unreadable or negative lifetime becomes 0; "3600" and 3600 both give an hour.
    grant.expiresIn = std::chrono::seconds(std::max<qint64>(seconds, 0));
    return grant;
}

QString IdTokenAccount(const std::string& idToken) {
    const QByteArray token = QByteArray::fromStdString(idToken);
    const QList<QByteArray> parts = token.split('.');
    // A signed JWT has three parts, header, claims and signature; the claims in the middle hold
    // the account. Claims that do not decode give an empty string.
    if (parts.size() != 3) {
        return {};
    }
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    const QString email = claims.value("email").toString();
    return email.isEmpty() ? claims.value("preferred_username").toString() : email;
}

PkcePair MakePkcePair() {
    PkcePair pair;
    pair.verifier = Base64Url(RandomBytes(32));
    // The hash is taken over the verifier's 43 characters, not the 32 raw bytes, because the
    // server hashes the code_verifier text it is sent.
    pair.challenge = Base64Url(QCryptographicHash::hash(QByteArray::fromStdString(pair.verifier),
                                                        QCryptographicHash::Sha256));
    return pair;
}

std::string RandomState() {
    return Base64Url(RandomBytes(16));
}

QUrlQuery RefreshForm(const OAuthSettings& settings, const std::string& refreshToken) {
    QUrlQuery form;
    form.addQueryItem("grant_type", "refresh_token");
    form.addQueryItem("refresh_token", Text(refreshToken));
    AddClient(form, settings);
    return form;
}

// redirectUri must be the one given to AuthorizationAddress, and verifier the other half of the
// challenge sent there, or the server refuses the code.
QUrlQuery CodeForm(const OAuthSettings& settings, const std::string& code,
                   const std::string& redirectUri, const std::string& verifier) {
    QUrlQuery form;
    form.addQueryItem("grant_type", "authorization_code");
    form.addQueryItem("code", Text(code));
    form.addQueryItem("redirect_uri", Text(redirectUri));
    form.addQueryItem("code_verifier", Text(verifier));
    AddClient(form, settings);
    return form;
}

// Starts the device flow, so there is no grant_type yet; the device code from the answer goes into
// DevicePollForm.
QUrlQuery DeviceCodeForm(const OAuthSettings& settings) {
    QUrlQuery form;
    AddClient(form, settings);
    if (!settings.scope.empty()) {
        form.addQueryItem("scope", Text(settings.scope));
    }
    return form;
}

QUrlQuery DevicePollForm(const OAuthSettings& settings, const std::string& deviceCode) {
    QUrlQuery form;
    form.addQueryItem("grant_type", "urn:ietf:params:oauth:grant-type:device_code");
    form.addQueryItem("device_code", Text(deviceCode));
    AddClient(form, settings);
    return form;
}

QString AuthorizationAddress(const OAuthSettings& settings, const std::string& redirectUri,
                             const std::string& state, const std::string& challenge,
                             const std::string& loginHint) {
    QUrl url(Text(settings.authorizationUrl));
    // Starts from the query already in the configured address, so its parameters are kept.
    QUrlQuery query(url);
    query.addQueryItem("response_type", "code");
    query.addQueryItem("client_id", Text(settings.clientId));
    query.addQueryItem("redirect_uri", Text(redirectUri));
    if (!settings.scope.empty()) {
        query.addQueryItem("scope", Text(settings.scope));
    }
    query.addQueryItem("state", Text(state));
    query.addQueryItem("code_challenge", Text(challenge));
    query.addQueryItem("code_challenge_method", "S256");
    if (!loginHint.empty()) {
        query.addQueryItem("login_hint", Text(loginHint));
    }
    // Google gives a refresh token only when asked for offline access.
    if (settings.provider == OAuthProvider::Google) {
        query.addQueryItem("access_type", "offline");
        // Without this Google leaves the refresh token out for a user who has agreed before.
        query.addQueryItem("prompt", "consent");
    }
    // FormBody escapes the reserved characters in values such as redirect_uri; its result is
    // ASCII, so fromLatin1 loses nothing.
    url.setQuery(QString::fromLatin1(FormBody(query)));
    return url.toString(QUrl::FullyEncoded);
}

OAuthClient::OAuthClient(std::string caFile, QObject* parent)
    : QObject(parent),
      caFile_(std::move(caFile)),
      network_(std::make_unique<QNetworkAccessManager>()) {
    // As the mail's sockets: straight to the server, never through the desktop's proxy lookup.
    network_->setProxy(QNetworkProxy::NoProxy);
}

OAuthClient::~OAuthClient() = default;

// Calls done at most once and from the event loop, not from inside Post, also when the CA file is
// unusable.
void OAuthClient::Post(const std::string& url, const QUrlQuery& form,
                       std::function<void(EndpointReply)> done) {
    QNetworkRequest request{QUrl(Text(url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("Accept", "application/json");
    // A redirect is not followed, so the form with its codes and tokens is not sent on to another
    // address; ReadAnswer reports it as "HTTP 302" or the like.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(static_cast<int>(Timeout.count()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!caFile_.empty()) {
        // The file's certificates replace the default ones. When it cannot be read or holds none,
        // the request is not sent, rather than falling back to the defaults.
        QFile file(Text(caFile_));
        const QList<QSslCertificate> authorities = file.open(QIODevice::ReadOnly)
                                                       ? PemCertificates(file.readAll())
                                                       : QList<QSslCertificate>();
        if (authorities.isEmpty()) {
            QTimer::singleShot(0, this,
                               [done, why = file.errorString()] { done(Unreachable(why)); });
            return;
        }
        tls.setCaCertificates(authorities);
    }
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network_->post(request, FormBody(form));
    // One byte more than allowed is enough to tell an answer of exactly kMaxAnswer bytes from a
    // longer one.
    reply->setReadBufferSize(kMaxAnswer + 1);
    const auto timeout = Timeout;
    connect(reply, &QNetworkReply::finished, this, [reply, done, timeout] {
        // Deferred because the reply is still emitting this signal and is read below.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray data = reply->read(kMaxAnswer + 1);
        if (data.size() > kMaxAnswer) {
            done(Unreachable(LoadQText(texts::OAuthBadAnswer)));
            return;
        }
        // Tested before the status: a timeout can strike after the headers have come, and a status
        // of 200 with half a body would then look like a bad answer.
        if (reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            done(Unreachable(LoadQText(texts::OAuthNoAnswer).arg(timeout.count() / 1000.0)));
            return;
        }
        // An HTTP error still carries the endpoint's JSON; only a transport failure has none.
        if (status == 0) {
            done(Unreachable(reply->errorString()));
            return;
        }
        done(ReadAnswer(status, data));
    });
}
