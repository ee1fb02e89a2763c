#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

// Why a submission key's value cannot be used.
enum class SettingReason {
    ServerWithPort,  // a host name followed by ":port"
    ServerNotHostName,
    SecurityNotAMode,
    PortNotANumber,
    ControlCharacter,
    LoginWithoutEncryption,  // a user with securite=aucune
    CaFileMissing,
    CaFileUnreadable,
    CaFileNoCertificate,
    FingerprintNotSha256,
    HeloNotAName,
    LoginNotAKind,          // auth is neither motdepasse nor oauth2
    OAuthProviderUnknown,   // oauth is not microsoft, google or autre
    OAuthClientMissing,     // oauth2 without oauth_client
    OAuthUserMissing,       // oauth2 without utilisateur (the mailbox signed in to)
    OAuthServerMissing,     // oauth=autre without serveur
    OAuthEndpointMissing,   // oauth=autre without the token endpoint or a way to sign in
    OAuthEndpointNotHttps,  // an endpoint that is not an https:// address
};

// A config.ini value the program cannot use; the message (UTF-8, in the chosen language) names
// the key, its value and the file.
class SettingsError : public std::runtime_error {
  public:
    SettingsError(std::string key, SettingReason reason, const std::string& message,
                  std::string why)
        : std::runtime_error(message),
          key_(std::move(key)),
          reason_(reason),
          why_(std::move(why)) {}
    const std::string& Key() const { return key_; }
    SettingReason Reason() const { return reason_; }
    // The reason alone, as a phrase naming neither the key nor the file (for the window).
    const std::string& Why() const { return why_; }

  private:
    std::string key_;
    SettingReason reason_;
    std::string why_;
};

enum class SubmissionSecurity { StartTls, Tls, None };

// How the submission login proves itself: the password, or an OAuth 2 access token.
enum class LoginKind { Password, OAuth2 };
enum class OAuthProvider { Microsoft, Google, Other };

// The keys of config.ini that choose how the mail leaves, as the file holds them.
struct SubmissionKeys {
    QString serveur;
    QString port;
    QString securite;
    QString utilisateur;
    QString ac;
    QString empreinte;
    QString helo;
    QString auth;
    QString oauth;
    QString oauthClient;
    QString oauthSecret;
    QString oauthAuthorization;
    QString oauthToken;
    QString oauthDevice;
    QString oauthScope;
};

// Where an OAuth 2 login is obtained, the provider's preset with the keys that were set in
// its place. Endpoints are https:// addresses; an empty one is a flow the provider lacks.
struct OAuthSettings {
    OAuthProvider provider = OAuthProvider::Other;
    std::string clientId;
    // A desktop client's "secret" (Google's): not confidential, but never shown.
    std::string clientSecret;
    std::string authorizationUrl;  // the browser sign-in (authorization code with PKCE)
    std::string tokenUrl;
    std::string deviceUrl;  // the device authorization grant (RFC 8628)
    std::string scope;
};

// The same keys checked and in the form the dispatch uses. An empty server means direct
// delivery to the recipient domain's exchangers.
struct SubmissionSettings {
    std::string server;  // host name (ASCII form) or address
    std::uint16_t port = 587;
    SubmissionSecurity security = SubmissionSecurity::StartTls;
    std::string user;         // UTF-8; empty: no login
    std::string caFile;       // PEM file trusted instead of the system store; empty: the system's
    std::string fingerprint;  // 64 lower-case hex digits; empty: none pinned
    std::string helo;         // the sign-on name; empty: the machine's own
    LoginKind login = LoginKind::Password;
    OAuthSettings oauth;  // for LoginKind::OAuth2

    bool Submission() const { return !server.empty(); }
    bool OAuth() const { return login == LoginKind::OAuth2; }
};

// How far `ac`'s certificates are read: decoded as the TLS library reads them, or only seen
// to be there (a run that mails once decodes them on a worker while composing, see
// PrepareTlsInBackground, and its mail decodes them again before it is sent).
enum class CaFileCheck { Decoded, Framed };

// Checks every key and fills in the defaults (the port follows the security mode; an OAuth 2
// provider's preset gives the server, its security and endpoints, each key that is set winning
// over the preset). Throws
// SettingsError for a value that is not understood, so a mistake is reported before any
// connection instead of being guessed at. A relative `ac` is taken relative to the file.
SubmissionSettings ParseSubmissionSettings(const SubmissionKeys& keys,
                                           const std::filesystem::path& configIni,
                                           CaFileCheck caCheck = CaFileCheck::Decoded);

// The key serveur as the dispatch connects to it: lower-case ASCII (IDNA) for a name, the
// canonical form of an address (brackets gone), empty for none. Throws SettingsError like
// ParseSubmissionSettings, which uses it.
std::string ParseSubmissionServer(const QString& serveur, const std::filesystem::path& configIni);

// Whether the keys ask for an OAuth 2 login (auth=oauth2, any case or spacing).
bool WantsOAuth(const SubmissionKeys& keys);

// The name used in messages: starttls, tls or aucune.
const char* SecurityName(SubmissionSecurity security);
