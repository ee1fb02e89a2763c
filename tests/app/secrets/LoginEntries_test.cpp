#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "app/core/secrets/PasswordStore.h"
#include "platform/KeyringBackend.h"
#include "platform/PostLater.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::map<QString, QString>;

// A keyring of entries in memory, answering from the event loop as a real one does: what is
// under test is which entry the program asks for and writes, not the keyring.
class EntriesBackend : public KeyringBackend {
  public:
    explicit EntriesBackend(Entries entries) : entries(std::move(entries)) {}
    void Read(const QString&, const QString& key, Keyring::Done done) override {
        const auto found = entries.find(key);
        Answer(done, found == entries.end()
                         ? Keyring::Result{Keyring::Status::NotFound, {}, {}}
                         : Keyring::Result{Keyring::Status::Ok, found->second, {}});
    }
    void Write(const QString&, const QString& key, const QString& secret,
               Keyring::Done done) override {
        entries[key] = secret;
        Answer(done, {Keyring::Status::Ok, {}, {}});
    }
    void Remove(const QString&, const QString& key, Keyring::Done done) override {
        entries.erase(key);
        Answer(done, {Keyring::Status::Ok, {}, {}});
    }
    Entries entries;

  private:
    void Answer(const Keyring::Done& done, Keyring::Result result) {
        PostLater(&context_, [done, result] { done(result); });
    }
    QObject context_;
};

// config.ini saves alice's login, its server written as a user may write it.
constexpr const char* kConfig =
    "[config]\nserveur= SMTP.Example.org \nutilisateur=alice@example.org\n";
const QString kAliceKey = "alice@example.org@smtp.example.org";
const QString kAliceRawKey = "alice@example.org@SMTP.Example.org";

class LoginEntriesTest : public ::testing::Test {
  protected:
    fs::path ConfigIni() const { return dir_.filePath("config.ini").toStdString(); }
    void WriteConfig(const std::string& extra = {}) {
        std::ofstream(ConfigIni()) << kConfig << extra;
        fs::permissions(ConfigIni(), fs::perms::owner_read | fs::perms::owner_write);
    }
    SecretResult Fetch(KeyringSecretSource& source, const char* user) {
        std::optional<SecretResult> answer;
        source.Fetch(user, "smtp.example.org", [&](SecretResult result) { answer = result; });
        EXPECT_TRUE(testsupport::WaitUntil([&] { return answer.has_value(); }));
        return answer.value_or(SecretResult{});
    }
    QTemporaryDir dir_;
};

}  // namespace

// A password is found only under the login it was stored for: a draft with another user, in
// the window or anywhere else, never gets alice's, and her entry stays where it was.
TEST_F(LoginEntriesTest, AnotherUserNeverGetsTheSavedLoginsPassword) {
    WriteConfig();
    const struct {
        const char* name;
        Entries stored;
    } cases[] = {
        {"alice's entry under its parsed key", {{kAliceKey, "alice's"}}},
        {"alice's entry as older versions keyed it", {{kAliceRawKey, "alice's"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<EntriesBackend>(c.stored);
        KeyringSecretSource source(ConfigIni(), std::make_shared<Keyring>("test", backend));
        const SecretResult carol = Fetch(source, "carol@example.org");
        EXPECT_FALSE(carol.password.has_value()) << *carol.password;
        EXPECT_EQ(backend->entries, c.stored);
        EXPECT_EQ(Fetch(source, "alice@example.org").password.value_or(""), "alice's");
    }
}

// config.ini's `motdepasse` is the password of config.ini's own login.
TEST_F(LoginEntriesTest, TheFilesPasswordAnswersOnlyForTheFilesLogin) {
    WriteConfig("motdepasse=alice's\n");
    KeyringSecretSource source(
        ConfigIni(),
        std::make_shared<Keyring>("test", std::make_shared<EntriesBackend>(Entries{})));
    EXPECT_FALSE(Fetch(source, "carol@example.org").password.has_value());
    EXPECT_EQ(Fetch(source, "alice@example.org").password.value_or(""), "alice's");
}

// An entry under the keys as typed moves to its parsed key once, when a mail is sent with the
// saved login; a check or a trial reads it and writes nothing.
TEST_F(LoginEntriesTest, AnOlderEntryMovesOnlyWhenTheSavedLoginSends) {
    WriteConfig();
    const struct {
        const char* name;
        OldEntries old;
        Entries after;
    } cases[] = {
        {"a send", OldEntries::Move, {{kAliceKey, "alice's"}}},
        {"a check or a trial", OldEntries::LeaveInPlace, {{kAliceRawKey, "alice's"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<EntriesBackend>(Entries{{kAliceRawKey, "alice's"}});
        KeyringSecretSource source(ConfigIni(), std::make_shared<Keyring>("test", backend), c.old);
        EXPECT_EQ(Fetch(source, "alice@example.org").password.value_or(""), "alice's");
        EXPECT_EQ(backend->entries, c.after);
        EXPECT_EQ(Fetch(source, "alice@example.org").password.value_or(""), "alice's");
        EXPECT_EQ(backend->entries, c.after);
    }
}

TEST(KeyringKeyKindTest, EachKindOfOneLoginHasAnEntryOfItsOwn) {
    const fs::path configIni = "/nonexistent/config.ini";
    EXPECT_EQ(KeyringKey(" SMTP.Example.org", "alice", configIni, SecretKind::Password),
              "alice@smtp.example.org");
    EXPECT_EQ(KeyringKey(" SMTP.Example.org", "alice", configIni, SecretKind::OAuthRefreshToken),
              "alice@smtp.example.org#oauth-refresh");
}
