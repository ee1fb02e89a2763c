#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mail/SubmissionSettings.h"

class QNetworkAccessManager;

// What an OAuth 2 endpoint answered (RFC 6749 5.1 and 5.2, RFC 8628 3.2 and 3.5).
struct EndpointReply {
    enum class Status {
        Ok,           // 2xx with a JSON object
        Error,        // the endpoint's own refusal: error (and error_description) say which
        Unreachable,  // no answer, a refused certificate, a time-out, or nothing readable
    };
    Status status = Status::Unreachable;
    QJsonObject body;
    std::string error;         // "invalid_grant", "authorization_pending", ...
    QString errorDescription;  // the endpoint's words, for people
    QString failure;           // for Unreachable: what went wrong, in the chosen language
};

// The tokens of a successful token response.
struct TokenGrant {
    std::string accessToken;
    std::string refreshToken;  // empty: the endpoint keeps the one it was given
    std::string idToken;
    std::chrono::seconds expiresIn{0};  // 0: not said
};

// Reads a token response; nullopt without an access token of type Bearer.
std::optional<TokenGrant> ReadTokenGrant(const QJsonObject& body);

// The address claimed by an OpenID id_token (email, else preferred_username); empty when none
// can be read. The token's signature is not checked: it only names the account to the user.
QString IdTokenAccount(const std::string& idToken);

// A PKCE pair (RFC 7636 4.1, 4.2): 32 random bytes as the verifier, its SHA-256 the challenge,
// both base64url without padding.
struct PkcePair {
    std::string verifier;
    std::string challenge;
};
PkcePair MakePkcePair();
// 16 random bytes, base64url: the state that ties a browser's answer to its request.
std::string RandomState();

// The forms of the requests (RFC 6749 4.1.3 and 6, RFC 8628 3.1 and 3.4); a client secret is
// added when the settings hold one.
QUrlQuery RefreshForm(const OAuthSettings& settings, const std::string& refreshToken);
QUrlQuery CodeForm(const OAuthSettings& settings, const std::string& code,
                   const std::string& redirectUri, const std::string& verifier);
QUrlQuery DeviceCodeForm(const OAuthSettings& settings);
QUrlQuery DevicePollForm(const OAuthSettings& settings, const std::string& deviceCode);
// The browser's address: the authorization request with PKCE S256 (RFC 7636 4.3).
QString AuthorizationAddress(const OAuthSettings& settings, const std::string& redirectUri,
                             const std::string& state, const std::string& challenge,
                             const std::string& loginHint);

// Posts forms to OAuth 2 endpoints over TLS checked as the mail's is: the system's
// authorities, or those of |caFile| instead. Every post answers once, from the event loop,
// within Timeout; no redirect is followed and an answer is read up to kMaxAnswer bytes.
class OAuthClient : public QObject {
  public:
    static constexpr qint64 kMaxAnswer = 64 * 1024;

    explicit OAuthClient(std::string caFile, QObject* parent = nullptr);
    ~OAuthClient() override;

    std::chrono::milliseconds Timeout{std::chrono::seconds(30)};

    void Post(const std::string& url, const QUrlQuery& form,
              std::function<void(EndpointReply)> done);

  private:
    std::string caFile_;
    std::unique_ptr<QNetworkAccessManager> network_;
};
