/*
 * Covers what becomes of a password when the keyring cannot be used, by giving the code a Keyring
 * whose module does not exist. Storing falls back to config.ini and still succeeds, while fetching
 * with no password in the file ends in an error that says why. Results come through callbacks, so
 * the tests wait for them before looking. The messages depend on the interface language, a global
 * setting that each test chooses for itself.
 */
#include "app/core/secrets/PasswordStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <optional>

#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// A keyring whose module is not where it is looked for: what a broken installation gives.
constexpr const char* kMissingModule = "/nonexistent/tolvane/tolvane-keyring.so";

class PasswordStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // There is no motdepasse line, so a password found later was put there by the test, and a
        // fetch has no file entry to fall back on.
        std::ofstream(ConfigIni()) << "[config]\nserveur=SMTP.Relay.Test\nutilisateur=moi\n";
    }
    // The language outlives the fixture, so it is put back here or it would carry over into later
    // tests.
    void TearDown() override { texts::SetLanguage(QStringLiteral("es")); }
    std::filesystem::path ConfigIni() const {
        return dir_.filePath(QStringLiteral("config.ini")).toStdString();
    }
    // Building the Keyring does not fail; the missing module shows in the result once the keyring
    // is used.
    std::shared_ptr<Keyring> Broken() const {
        return std::make_shared<Keyring>(QStringLiteral("tolvane-test"),
                                         std::filesystem::path(kMissingModule));
    }
    QTemporaryDir dir_;
};

}  // namespace

// Without its module the keyring is one that cannot be reached: the password goes to
// config.ini, and the line says why in the chosen language, the loader's words as the detail.
TEST_F(PasswordStoreTest, WithoutItsModuleThePasswordGoesToTheFileAndTheReasonIsWorded) {
    texts::SetLanguage(QStringLiteral("en"));
    std::optional<PasswordStored> stored;
    StorePassword(ConfigIni(), QStringLiteral("SMTP.Relay.Test"), QStringLiteral("moi"), "s3cret",
                  Broken(), [&](const PasswordStored& s) { stored = s; });
    // The callback writes to the local above, so the test has to stay here until it has run. A
    // timeout ends the test before the empty optional is read.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stored.has_value(); }));
    // Falling back to the file counts as success: ok is true even though the text explains that
    // the keyring failed.
    EXPECT_TRUE(stored->ok);
    EXPECT_TRUE(stored->text.startsWith(QStringLiteral("no keyring reachable (")))
        << stored->text.toStdString();
    EXPECT_TRUE(stored->text.contains(QStringLiteral("tolvane-keyring.so")))
        << stored->text.toStdString();
    EXPECT_EQ(IniFile(ConfigIni())
                  .ReadString(QStringLiteral("config"), QStringLiteral("motdepasse"), QString()),
              QStringLiteral("s3cret"));
}

TEST_F(PasswordStoreTest, AKeyringFailureReadsInEachLanguageWithTheKeyringsWordsKept) {
    struct Case {
        Keyring::Status status;
        const char* es;
        const char* fr;
    };
    // Two of the states keep the keyring's own words in brackets. A timeout leaves them out and
    // gives the limit instead, with the 3000 ms passed below written as 3 s.
    const Case cases[] = {
        {Keyring::Status::Unavailable, "no hay ningún llavero accesible (its words)",
         "aucun trousseau accessible (its words)"},
        {Keyring::Status::Refused, "el llavero está bloqueado o negó el acceso (its words)",
         "le trousseau est verrouillé ou a refusé l'accès (its words)"},
        {Keyring::Status::TimedOut, "el llavero no respondió en 3 s",
         "le trousseau n'a pas répondu en 3 s"},
    };
    for (const Case& c : cases) {
        const Keyring::Result result{c.status, QString(), QStringLiteral("its words")};
        texts::SetLanguage(QStringLiteral("es"));
        EXPECT_EQ(KeyringFailureText(result, std::chrono::milliseconds(3000)).toStdString(), c.es);
        texts::SetLanguage(QStringLiteral("fr"));
        EXPECT_EQ(KeyringFailureText(result, std::chrono::milliseconds(3000)).toStdString(), c.fr);
    }
}

// The sender's side: no password in the file either, so the keyring's reason is the answer.
TEST_F(PasswordStoreTest, WithoutItsModuleTheSenderIsToldWhyThereIsNoPassword) {
    texts::SetLanguage(QStringLiteral("en"));
    // Neither place has the password: the file lacks the key and the keyring cannot be loaded.
    KeyringSecretSource source(ConfigIni(), Broken());
    std::optional<SecretResult> answer;
    source.Fetch("moi", "smtp.relay.test", [&](SecretResult r) { answer = r; });
    ASSERT_TRUE(testsupport::WaitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->password.has_value());
    EXPECT_TRUE(answer->error.contains(QStringLiteral("no keyring reachable")))
        << answer->error.toStdString();
    // The error names config.ini as well as the keyring, so both places searched are in the
    // message.
    EXPECT_TRUE(answer->error.contains(QString::fromStdString(ConfigIni().string())));
}
