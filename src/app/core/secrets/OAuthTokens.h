#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/Clock.h"
#include "mail/SecretSource.h"
#include "mail/SubmissionSettings.h"
#include "platform/Keyring.h"

class OAuthClient;

// Where a sign-in's refresh token is kept: the keyring entry of the login with the kind of a
// refresh token, else `oauth_renouvellement` of a config.ini readable by its owner only.
class RefreshTokenStore {
  public:
    RefreshTokenStore(std::filesystem::path configIni, std::shared_ptr<Keyring> keyring);

    struct Loaded {
        std::optional<std::string> token;
        QString error;  // why it could not be read, when it could not
    };
    struct Saved {
        bool ok = false;
        QString where;  // where it went, or why it could not be kept
    };
    void Load(const SubmissionSettings& settings, std::function<void(Loaded)> done);
    void Save(const SubmissionSettings& settings, const std::string& token,
              std::function<void(Saved)> done);

  private:
    std::filesystem::path configIni_;
    std::shared_ptr<Keyring> keyring_;
};

// The access token of an OAuth 2 login, kept in memory only. It is renewed from the stored
// refresh token when it is missing or expires within kRenewBefore; a token that lives shorter
// than that is used once as it comes, so a short lifetime never makes a loop of renewals. A
// refresh token the provider replaces is stored before the new access token is given. When the
// provider no longer takes the stored one, every later fetch says so without asking it again
// until another refresh token is stored (a new sign-in).
class OAuthTokenSource : public AccessTokenSource {
  public:
    static constexpr std::chrono::minutes kRenewBefore{5};

    OAuthTokenSource(std::filesystem::path configIni, std::shared_ptr<Keyring> keyring,
                     Clock& clock = SystemClock());
    ~OAuthTokenSource() override;

    // How long a token request may take.
    std::chrono::milliseconds Timeout{std::chrono::seconds(30)};
    // Told when a replaced refresh token could not be stored.
    std::function<void(const QString&)> OnWarning;

    void Fetch(const SubmissionSettings& settings, std::function<void(TokenResult)> done) override;
    void Refused(const SubmissionSettings& settings) override;

  private:
    struct Cached {
        std::string accessToken;
        QDateTime renewAt;
    };
    void Renew(const SubmissionSettings& settings, const QString& key, const std::string& refresh,
               std::function<void(TokenResult)> done);
    TokenResult SignInAgain(const QString& key, const std::string& refresh, const QString& why);

    std::filesystem::path configIni_;
    RefreshTokenStore store_;
    Clock& clock_;
    std::unique_ptr<OAuthClient> client_;
    std::map<QString, Cached> cache_;
    // Per login: the refresh token the provider refused (empty: none was stored), and why.
    struct Refusal {
        std::string refresh;
        QString why;
    };
    std::map<QString, Refusal> refused_;
};

// The keyring key of the login's refresh token.
QString OAuthKeyringKey(const SubmissionSettings& settings, const std::filesystem::path& configIni);
