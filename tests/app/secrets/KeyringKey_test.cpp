/*
 * Checks that a password is stored and looked up under the same keyring key however the server was
 * typed. For each spelling the key is built twice: straight from the typed text, as when storing,
 * and from the output of ParseSubmissionSettings, as when sending. If the two differed, a stored
 * password would not be found. Texts that are no server name must throw instead of giving a key.
 */
#include <gtest/gtest.h>

#include "app/core/secrets/PasswordStore.h"
#include "mail/SubmissionSettings.h"

namespace {

// One row of the table: the server and user as typed, and the key expected, in the form
// user@server.
struct Spelling {
    const char* name;
    QString serveur;
    QString utilisateur;
    QString key;
};

}  // namespace

// --set-password and the window store under KeyringKey of the keys as typed; the sender looks
// under KeyringKey of the parsed settings. Every spelling of one login must meet one entry.
TEST(KeyringKeyTest, EverySpellingOfAServerGivesTheKeyTheSenderLooksFor) {
    const std::filesystem::path configIni = "/nonexistent/config.ini";
    const Spelling spellings[] = {
        {"as parsed", "smtp.relay.test", "moi", "moi@smtp.relay.test"},
        {"upper case", "SMTP.Relay.Test", "moi", "moi@smtp.relay.test"},
        {"spaces around", "  smtp.relay.test \t", " moi ", "moi@smtp.relay.test"},
        {"trailing dot kept", "smtp.relay.test.", "moi", "moi@smtp.relay.test."},
        {"IDN", QString::fromUtf8("Ñandú.Example"), "moi", "moi@xn--and-6ma2c.example"},
        {"IDN already ASCII", "XN--AND-6MA2C.example", "moi", "moi@xn--and-6ma2c.example"},
        {"IPv4 in brackets", "[192.0.2.1]", "moi", "moi@192.0.2.1"},
        {"IPv4", " 192.0.2.1", "moi", "moi@192.0.2.1"},
        {"IPv6 upper case in brackets", "[2001:DB8:0::1]", "moi", "moi@2001:db8::1"},
        {"user keeps its case", "smtp.relay.test", "Moi@Example.ORG",
         "Moi@Example.ORG@smtp.relay.test"},
    };
    for (const Spelling& s : spellings) {
        // For "[2001:DB8:0::1]" the brackets go, the letters become lower case and the zero group
        // folds into the double colon, giving moi@2001:db8::1.
        const QString stored = KeyringKey(s.serveur, s.utilisateur, configIni);
        EXPECT_EQ(stored.toStdString(), s.key.toStdString()) << s.name;
        SubmissionKeys keys;
        keys.serveur = s.serveur;
        keys.utilisateur = s.utilisateur;
        const SubmissionSettings parsed = ParseSubmissionSettings(keys, configIni);
        // The server is already normalised here, so KeyringKey must leave its own result
        // unchanged, for instance an IPv6 address that has lost its brackets.
        const QString looked = KeyringKey(QString::fromStdString(parsed.server),
                                          QString::fromStdString(parsed.user), configIni);
        EXPECT_EQ(looked.toStdString(), stored.toStdString()) << s.name;
    }
}

TEST(KeyringKeyTest, AServerThatIsNoneIsRefusedRatherThanStoredUnderAnything) {
    // A port is not part of the server name. Accepting it would store the password under a key
    // that no valid setting leads to.
    EXPECT_THROW(KeyringKey("smtp.relay.test:587", "moi", "/x/config.ini"), SettingsError);
    EXPECT_THROW(KeyringKey("two words", "moi", "/x/config.ini"), SettingsError);
}
