/*
 * Obtains OAuth access tokens for sending mail and keeps the refresh token they come from. Fetch
 * answers from its cache while the token is fresh; otherwise it loads the refresh token, from the
 * keyring or else config.ini, and Renew trades it at the token endpoint. One key, built from
 * server, user and config path, ties together the keyring entry, the cached token and the
 * remembered refusal. Failures are sorted into setting, transient and sign-in, and only sign-in
 * failures are remembered.
 */
#include "app/core/secrets/OAuthTokens.h"

#include <QUrl>

#include "app/core/secrets/ConfigIniSecret.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "mail/oauth/OAuthClient.h"
#include "platform/IniFile.h"
#include "platform/SecretMemory.h"
#include "texts/FileErrorText.h"
#include "texts/InterfaceTexts.h"

namespace {

QString HostOf(const std::string& url) {
    return QUrl(QString::fromStdString(url)).host();
}

// For example, the code "invalid_grant" with the description "Token revoked" gives "invalid_grant:
// Token revoked".
QString RefusalWords(const EndpointReply& reply) {
    const QString code = QString::fromStdString(reply.error);
    return reply.errorDescription.isEmpty() ? code : code + ": " + reply.errorDescription;
}

TokenResult Failure(TokenResult::Failure kind, const QString& why) {
    TokenResult result;
    result.failure = kind;
    result.error = why;
    return result;
}

}  // namespace

// Fetch and Refused catch a SettingsError from this call, while Load and Save let it pass to their
// caller.
QString OAuthKeyringKey(const SubmissionSettings& settings,
                        const std::filesystem::path& configIni) {
    return KeyringKey(QString::fromStdString(settings.server),
                      QString::fromStdString(settings.user), configIni,
                      SecretKind::OAuthRefreshToken);
}

// ---- the refresh token's store -----------------------------------------------------------

RefreshTokenStore::RefreshTokenStore(std::filesystem::path configIni,
                                     std::shared_ptr<Keyring> keyring)
    : configIni_(std::move(configIni)), keyring_(std::move(keyring)) {}

// The keyring wins if it holds a token that is not empty; any other answer falls back to the file,
// and then only the file's error is passed on. The callback copies the path and so does not depend
// on this object.
void RefreshTokenStore::Load(const SubmissionSettings& settings, std::function<void(Loaded)> done) {
    const QString key = OAuthKeyringKey(settings, configIni_);
    keyring_->Read(key, [configIni = configIni_, done](const Keyring::Result& entry) {
        if (entry.status == Keyring::Status::Ok && !entry.secret.isEmpty()) {
            done({entry.secret.toStdString(), {}});
            return;
        }
        const SecretResult file =
            ConfigIniSecretSource(configIni, secrets::kRefreshTokenKey).Read();
        done({file.password, file.error});
    });
}

// Tries the keyring first and the file second. The callback uses this object, which must therefore
// live until the keyring has answered. In the result, the text says where the token went, or why
// it could not be kept.
void RefreshTokenStore::Save(const SubmissionSettings& settings, const std::string& token,
                             std::function<void(Saved)> done) {
    const QString key = OAuthKeyringKey(settings, configIni_);
    keyring_->Write(key, QString::fromStdString(token),
                    [this, key, token, done](const Keyring::Result& written) {
                        const QString file = QString::fromStdString(configIni_.string());
                        if (written.status == Keyring::Status::Ok) {
                            // The file must not keep an older copy once the keyring holds the
                            // token.
                            try {
                                IniFile(configIni_)
                                    .RemoveKey(secrets::kConfigSection, secrets::kRefreshTokenKey);
                            } catch (const std::exception&) {
                            }
                            done({true, LoadQText(texts::SignInKeptInKeyring).arg(key)});
                            return;
                        }
                        // The reason the keyring failed goes into the success message, so the user
                        // learns why the token is in a file.
                        const QString why = KeyringFailureText(written, keyring_->Timeout);
                        try {
                            StorePasswordInConfigIni(configIni_, token, secrets::kRefreshTokenKey);
                        } catch (const IniWriteError& error) {
                            done({false, IniWriteErrorText(error)});
                            return;
                        }
                        done({true, LoadQText(texts::SignInKeptInFile).arg(file, why)});
                    });
}

// ---- the access token --------------------------------------------------------------------

OAuthTokenSource::OAuthTokenSource(std::filesystem::path configIni,
                                   std::shared_ptr<Keyring> keyring, Clock& clock)
    : configIni_(configIni), store_(std::move(configIni), std::move(keyring)), clock_(clock) {}

// Taken by reference, so the cached strings themselves are wiped and not copies of them.
OAuthTokenSource::~OAuthTokenSource() {
    for (auto& [key, cached] : cache_) {
        WipeSecret(cached.accessToken);
    }
}

void OAuthTokenSource::Fetch(const SubmissionSettings& settings,
                             std::function<void(TokenResult)> done) {
    QString key;
    try {
        // Built before anything is loaded, so unusable settings end here as a Setting failure
        // instead of an exception from the store.
        key = OAuthKeyringKey(settings, configIni_);
    } catch (const SettingsError& error) {
        done(Failure(TokenResult::Failure::Setting, QString::fromStdString(error.what())));
        return;
    }
    // Once renewAt is reached the entry no longer counts, and the token is renewed before it is
    // used again.
    if (const auto cached = cache_.find(key);
        cached != cache_.end() && clock_.Now() < cached->second.renewAt) {
        TokenResult result;
        result.token = cached->second.accessToken;
        done(result);
        return;
    }
    store_.Load(settings, [this, settings, key, done](RefreshTokenStore::Loaded loaded) {
        // A missing token is remembered under an empty refresh token. The second mail in a row
        // without an account is thus marked as told before, while a token stored later differs
        // from the empty one and is tried.
        if (!loaded.token || loaded.token->empty()) {
            done(SignInAgain(
                key, {}, loaded.error.isEmpty() ? LoadQText(texts::OAuthNoAccount) : loaded.error));
            return;
        }
        // The endpoint has already refused this very token, so it is not asked again. A new
        // sign-in stores a different token, which fails this comparison and reaches Renew.
        if (const auto refused = refused_.find(key);
            refused != refused_.end() && refused->second.refresh == *loaded.token) {
            TokenResult again = SignInAgain(key, *loaded.token, {});
            done(again);
            return;
        }
        Renew(settings, key, *loaded.token, done);
        // Wiped only after the call: Renew reads the token through a reference, and its reply
        // handler keeps a copy of its own.
        WipeSecret(*loaded.token);
    });
}

void OAuthTokenSource::Renew(const SubmissionSettings& settings, const QString& key,
                             const std::string& refresh, std::function<void(TokenResult)> done) {
    // Kept in a member so that the client outlives this function while its answer is awaited. The
    // assignment destroys the client of the renewal before.
    client_ = std::make_unique<OAuthClient>(settings.caFile);
    client_->Timeout = Timeout;
    const QString host = HostOf(settings.oauth.tokenUrl);
    client_->Post(
        settings.oauth.tokenUrl, RefreshForm(settings.oauth, refresh),
        [this, settings, key, refresh, host, done](const EndpointReply& reply) {
            // Nothing is remembered for a transient failure, so the next Fetch makes a fresh
            // attempt with the same token.
            if (reply.status == EndpointReply::Status::Unreachable) {
                done(Failure(TokenResult::Failure::Transient,
                             LoadQText(texts::OAuthTokenUnreachable).arg(host, reply.failure)));
                return;
            }
            if (reply.status == EndpointReply::Status::Error) {
                // RFC 6749 5.2: the grant itself is over (revoked, expired, the password changed).
                if (reply.error == "invalid_grant") {
                    done(SignInAgain(
                        key, refresh,
                        LoadQText(texts::OAuthGrantRefused).arg(host, RefusalWords(reply))));
                    return;
                }
                // Other refusals concern the request rather than the grant, so the user is pointed
                // to the settings and not asked to sign in again.
                done(Failure(TokenResult::Failure::Setting,
                             LoadQText(texts::OAuthTokenRefused).arg(host, RefusalWords(reply))));
                return;
            }
            std::optional<TokenGrant> grant = ReadTokenGrant(reply.body);
            if (!grant) {
                done(Failure(TokenResult::Failure::Transient,
                             LoadQText(texts::OAuthTokenUnreachable)
                                 .arg(host, LoadQText(texts::OAuthBadAnswer))));
                return;
            }
            // Forgets the old refusal, so that a later one is told as new.
            refused_.erase(key);
            // A lifetime shorter than the margin is used as it comes: renewed at the next mail.
            const auto lifetime = grant->expiresIn;
            // If the margin were 60 s, a lifetime of 3600 s would be renewed after 3540 s. A
            // lifetime of 30 s gives the present moment, which the next Fetch finds already
            // reached.
            Cached cached{grant->accessToken,
                          lifetime > kRenewBefore
                              ? clock_.Now().addSecs((lifetime - kRenewBefore).count())
                              : clock_.Now()};
            cache_[key] = cached;
            TokenResult result;
            result.token = grant->accessToken;
            // An empty value means that the answer brought no new refresh token, so the stored one
            // stays in use and there is nothing to save.
            if (grant->refreshToken.empty() || grant->refreshToken == refresh) {
                done(result);
                return;
            }
            // A rotated refresh token replaces the one just used, which may no longer work:
            // stored before the mail goes.
            store_.Save(settings, grant->refreshToken,
                        [this, result, done](const RefreshTokenStore::Saved& saved) {
                            // A failed save only warns: the access token just received still
                            // serves this mail, so the result is passed on either way.
                            if (!saved.ok && OnWarning) {
                                OnWarning(LoadQText(texts::OAuthRefreshNotStored).arg(saved.where));
                            }
                            done(result);
                        });
        });
}

// The first time for this refresh token it is told; after that only remembered.
TokenResult OAuthTokenSource::SignInAgain(const QString& key, const std::string& refresh,
                                          const QString& why) {
    // Say T1 is refused with a reason: the first call stores it and leaves toldBefore false. The
    // next Fetch with T1 passes no reason, so the stored words are used again and toldBefore is
    // true. A different token starts over.
    const auto known = refused_.find(key);
    const bool told = known != refused_.end() && known->second.refresh == refresh;
    const QString said = told && why.isEmpty() ? known->second.why : why;
    // The words were copied above because known points at the entry that is overwritten here.
    refused_[key] = Refusal{refresh, said};
    cache_.erase(key);
    TokenResult result = Failure(TokenResult::Failure::SignIn, said);
    result.toldBefore = told;
    return result;
}

// Drops the access token only, so the next Fetch renews it from the refresh token. Settings that
// give no key cannot have a cached entry, which is why the exception needs no answer.
void OAuthTokenSource::Refused(const SubmissionSettings& settings) {
    try {
        cache_.erase(OAuthKeyringKey(settings, configIni_));
    } catch (const SettingsError&) {
    }
}
