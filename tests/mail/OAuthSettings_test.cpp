/*
 * Checks how the submission keys of a configuration become settings for an OAuth login, and how
 * unusable keys are refused. Each test starts from a small set of keys that is valid or nearly so,
 * changes some of them and passes them to ParseSubmissionSettings. The result is either settings,
 * compared field by field, or a SettingsError that names the key and the reason. No network is
 * used, so the servers and endpoints are only compared as text.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <optional>

#include "mail/SubmissionSettings.h"

namespace {

// Supplies the starting keys and turns the parser's exception into a value that a test can
// inspect.
class OAuthSettingsTest : public ::testing::Test {
  protected:
    // The parser wants the path of the configuration, but no test here writes the file.
    std::filesystem::path ConfigIni() const { return dir_.filePath("config.ini").toStdString(); }
    // Gives only what a provider with a preset needs: login kind, provider, user and client. The
    // mixed case of "OAuth2" also shows that the login kind is read without regard to case.
    static SubmissionKeys OAuthKeys(const char* provider, const char* user) {
        SubmissionKeys keys;
        keys.auth = "OAuth2";
        keys.oauth = provider;
        keys.utilisateur = user;
        keys.oauthClient = "0d5e-client";
        return keys;
    }
    // Returns the error the parser threw, or nullopt when it accepted the keys. Another type of
    // exception is not caught and fails the test.
    std::optional<SettingsError> Refusal(const SubmissionKeys& keys) const {
        try {
            ParseSubmissionSettings(keys, ConfigIni());
        } catch (const SettingsError& error) {
            return error;
        }
        return std::nullopt;
    }
    QTemporaryDir dir_;
};

}  // namespace

// A provider's preset gives what a user would otherwise have to look up; every key set wins.
TEST_F(OAuthSettingsTest, PresetsGiveServerPortAndEndpointsAndSetKeysWin) {
    struct Case {
        const char* name;
        SubmissionKeys keys;
        const char* server;
        std::uint16_t port;
        SubmissionSecurity security;
        const char* tokenUrl;
        // Whether a device endpoint is expected. The Google preset gives none, the Microsoft one
        // does.
        bool device;
    };
    // With "tls" and no port key, the port moves from 587 to 465.
    SubmissionKeys gmailTls = OAuthKeys("google", "moi@gmail.com");
    gmailTls.securite = "tls";
    // The server name comes out in lower case and the port as a number. Only the token endpoint is
    // replaced; the device endpoint still comes from the preset.
    SubmissionKeys ownServer = OAuthKeys("microsoft", "moi@outlook.com");
    ownServer.serveur = "SMTP.Example.ORG";
    ownServer.port = "2587";
    ownServer.oauthToken = "https://127.0.0.1:8443/token";
    // "autre" has no preset, so the server and both endpoints come from the keys, while port 587
    // and STARTTLS remain the defaults.
    SubmissionKeys other = OAuthKeys("autre", "moi@example.org");
    other.serveur = "mail.example.org";
    other.oauthToken = "https://auth.example.org/token";
    other.oauthDevice = "https://auth.example.org/device";
    // For Microsoft the server depends on the domain of the user: hotmail.fr leads to the server
    // for personal accounts, contoso.com to the one for work accounts. The token endpoint is the
    // same for both.
    const Case cases[] = {
        {"personal Microsoft account", OAuthKeys("Microsoft", "moi@hotmail.fr"),
         "smtp-mail.outlook.com", 587, SubmissionSecurity::StartTls,
         "https://login.microsoftonline.com/common/oauth2/v2.0/token", true},
        {"work Microsoft account", OAuthKeys("microsoft", "moi@contoso.com"), "smtp.office365.com",
         587, SubmissionSecurity::StartTls,
         "https://login.microsoftonline.com/common/oauth2/v2.0/token", true},
        {"Gmail", OAuthKeys("google", "moi@gmail.com"), "smtp.gmail.com", 587,
         SubmissionSecurity::StartTls, "https://oauth2.googleapis.com/token", false},
        {"Gmail over TLS", gmailTls, "smtp.gmail.com", 465, SubmissionSecurity::Tls,
         "https://oauth2.googleapis.com/token", false},
        {"keys over the preset", ownServer, "smtp.example.org", 2587, SubmissionSecurity::StartTls,
         "https://127.0.0.1:8443/token", true},
        {"another provider", other, "mail.example.org", 587, SubmissionSecurity::StartTls,
         "https://auth.example.org/token", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SubmissionSettings settings = ParseSubmissionSettings(c.keys, ConfigIni());
        EXPECT_TRUE(settings.OAuth());
        EXPECT_EQ(settings.server, c.server);
        EXPECT_EQ(settings.port, c.port);
        EXPECT_EQ(settings.security, c.security);
        EXPECT_EQ(settings.oauth.tokenUrl, c.tokenUrl);
        EXPECT_EQ(!settings.oauth.deviceUrl.empty(), c.device);
        EXPECT_EQ(settings.oauth.clientId, "0d5e-client");
    }
    const SubmissionSettings microsoft =
        ParseSubmissionSettings(OAuthKeys("microsoft", "moi@outlook.com"), ConfigIni());
    // The scope must allow sending by SMTP and also ask for offline access, which is what makes a
    // provider issue a refresh token.
    EXPECT_NE(microsoft.oauth.scope.find("https://outlook.office.com/SMTP.Send"),
              std::string::npos);
    EXPECT_NE(microsoft.oauth.scope.find("offline_access"), std::string::npos);
    // Without auth=oauth2 nothing of it applies: the password login stays as it was.
    SubmissionKeys password = OAuthKeys("microsoft", "moi@outlook.com");
    // The provider and client keys are still set, so this shows that auth alone switches OAuth on.
    // The server has to be named because the preset no longer supplies it.
    password.auth = "";
    password.serveur = "smtp.example.org";
    EXPECT_FALSE(ParseSubmissionSettings(password, ConfigIni()).OAuth());
}

TEST_F(OAuthSettingsTest, EachUnusableKeyIsRefusedByName) {
    using R = SettingReason;
    struct Case {
        const char* name;
        SubmissionKeys keys;
        // The name of the key as the user writes it in the configuration, such as "oauth_jeton"
        // for the field oauthToken.
        const char* key;
        SettingReason reason;
    };
    // Takes the keys by value and changes one field through a member pointer. The original stays
    // as it was, and calls can be nested to change two fields.
    const auto with = [](SubmissionKeys keys, QString SubmissionKeys::*key, const char* value) {
        keys.*key = value;
        return keys;
    };
    const SubmissionKeys good = OAuthKeys("google", "moi@gmail.com");
    // Every case spoils a good set of Google keys. A client of one blank counts as missing. With
    // "autre" the missing server is reported before the missing endpoints, so the endpoint case
    // has to set a server first. Turning encryption off is blamed on the user key, because it is
    // the login that needs the encryption.
    const Case cases[] = {
        {"login kind", with(good, &SubmissionKeys::auth, "token"), "auth", R::LoginNotAKind},
        {"provider", with(good, &SubmissionKeys::oauth, "yahoo"), "oauth", R::OAuthProviderUnknown},
        {"no provider", with(good, &SubmissionKeys::oauth, ""), "oauth", R::OAuthProviderUnknown},
        {"no client", with(good, &SubmissionKeys::oauthClient, " "), "oauth_client",
         R::OAuthClientMissing},
        {"no user", with(good, &SubmissionKeys::utilisateur, ""), "utilisateur",
         R::OAuthUserMissing},
        {"token endpoint in clear text",
         with(good, &SubmissionKeys::oauthToken, "http://oauth2.example.org/token"), "oauth_jeton",
         R::OAuthEndpointNotHttps},
        {"other without server", with(good, &SubmissionKeys::oauth, "autre"), "serveur",
         R::OAuthServerMissing},
        {"other without endpoints",
         with(with(good, &SubmissionKeys::oauth, "autre"), &SubmissionKeys::serveur,
              "mail.example.org"),
         "oauth_jeton", R::OAuthEndpointMissing},
        {"no encryption", with(good, &SubmissionKeys::securite, "aucune"), "utilisateur",
         R::LoginWithoutEncryption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SettingsError> refusal = Refusal(c.keys);
        // Stops here if the keys were accepted, since the checks below read the error through the
        // optional.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->Key(), c.key);
        EXPECT_EQ(refusal->Reason(), c.reason);
    }
    // A secret with a control character is refused without being repeated.
    const std::optional<SettingsError> secret =
        Refusal(with(good, &SubmissionKeys::oauthSecret, "GOCSPX-\x01hidden"));
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->Key(), "oauth_secret");
    // The text after the control character must not appear in the message either, as messages may
    // be shown or logged.
    EXPECT_EQ(std::string(secret->what()).find("hidden"), std::string::npos) << secret->what();
}
