/*
 * Checks how a mail password is read from and stored in config.ini on a POSIX system, where the
 * file's permission bits decide whether it is accepted. The fixture gives each test its own
 * temporary directory. Most tests write a file with a chosen mode, then go through
 * ConfigIniSecretSource or StorePasswordInConfigIni and look at the answer, the bytes or the mode.
 * The last one needs a child process, because what it checks is a state of the whole process.
 */
#include "app/core/secrets/ConfigIniSecret.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

class ConfigIniSecretTest : public ::testing::Test {
  protected:
    fs::path ConfigIni() const { return dir_.filePath("config.ini").toStdString(); }
    void WriteFile(const std::string& bytes, fs::perms mode) {
        QFile file(QString::fromStdString(ConfigIni().string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        // Set explicitly after the write, so the mode is exact whatever umask the tests run under.
        fs::permissions(ConfigIni(), mode);
    }
    fs::perms Mode() const { return fs::status(ConfigIni()).permissions() & fs::perms::mask; }
    // The source must call back before its own Fetch returns: no event loop runs here, and both
    // the source and the answer are locals.
    SecretResult Fetch() {
        std::optional<SecretResult> answer;
        ConfigIniSecretSource source(ConfigIni());
        source.Fetch("user", "smtp.example.org", [&](SecretResult result) { answer = result; });
        EXPECT_TRUE(answer.has_value()) << "Fetch must answer";
        return answer.value_or(SecretResult{});
    }
    QTemporaryDir dir_;
};

constexpr auto kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

}  // namespace

TEST_F(ConfigIniSecretTest, APrivateFileGivesThePasswordAndAReadableOneIsRefused) {
    struct Case {
        const char* name;
        fs::perms mode;
        bool refused;
    };
    // One bit for the group or for others is enough for a refusal, even write without read (0602),
    // while the owner's read bit alone is enough to be accepted.
    const Case cases[] = {
        {"0600", kOwnerOnly, false},
        {"0400", fs::perms::owner_read, false},
        {"0644", kOwnerOnly | fs::perms::group_read | fs::perms::others_read, true},
        {"0640", kOwnerOnly | fs::perms::group_read, true},
        {"0602", kOwnerOnly | fs::perms::others_write, true},
    };
    for (const Case& c : cases) {
        // The password holds a space, an equals sign and a two-byte ä, so the value must run from
        // the first equals sign to the line end, without the CR.
        WriteFile("[config]\r\nserveur=smtp.example.org\r\nmotdepasse=p\xC3\xA4ss w=rd\r\n",
                  c.mode);
        const SecretResult result = Fetch();
        if (c.refused) {
            EXPECT_FALSE(result.password) << c.name;
            EXPECT_TRUE(
                result.error.contains("chmod 600 " + QString::fromStdString(ConfigIni().string())))
                << c.name << ": " << result.error.toStdString();
        } else {
            EXPECT_TRUE(result.error.isEmpty()) << c.name << ": " << result.error.toStdString();
            EXPECT_EQ(result.password.value_or("(none)"), "p\xC3\xA4ss w=rd") << c.name;
        }
    }
}

TEST_F(ConfigIniSecretTest, NoPasswordIsNoErrorWhateverTheMode) {
    // 0644 is refused when the file holds a password; with none to protect, the answer is empty
    // and carries no error.
    WriteFile("[config]\nserveur=smtp.example.org\n", static_cast<fs::perms>(0644));
    const SecretResult result = Fetch();
    EXPECT_FALSE(result.password);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
}

TEST_F(ConfigIniSecretTest, StoringMakesTheFilePrivateAndKeepsEverythingElse) {
    // An 8-bit file with CR LF line ends and a comment: the write keeps all of it.
    const std::string before = "; mine\r\n[config]\r\nexpediteur=Jos\xE9 <j@example.org>\r\n";
    WriteFile(before, static_cast<fs::perms>(0644));
    StorePasswordInConfigIni(ConfigIni(),
                             "s\xC3\xA9"
                             "cret");
    EXPECT_EQ(Mode(), kOwnerOnly);
    const IniContent ini = IniFile(ConfigIni()).Read();
    EXPECT_EQ(ini.ReadString("config", "expediteur", ""),
              QString::fromUtf8("José <j@example.org>"));
    EXPECT_EQ(Fetch().password.value_or("(none)"),
              "s\xC3\xA9"
              "cret");
    QFile file(QString::fromStdString(ConfigIni().string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared as raw bytes: the Latin-1 é (E9) must not be re-encoded although the new password
    // is UTF-8, and the new key may only come after the old content.
    EXPECT_TRUE(file.readAll().startsWith(QByteArray::fromStdString(before)));

    // A file that does not exist yet is created private.
    fs::remove(ConfigIni());
    // With a umask of 0 nothing is masked off, so 0600 can only come from the call itself. The
    // umask belongs to the whole process, so it is put back before the checks.
    const mode_t umaskBefore = ::umask(0);
    StorePasswordInConfigIni(ConfigIni(), "x");
    ::umask(umaskBefore);
    EXPECT_EQ(Mode(), kOwnerOnly);
    EXPECT_EQ(Fetch().password.value_or("(none)"), "x");
}

TEST_F(ConfigIniSecretTest, AFileThatCannotBeWrittenGivesAnErrorNamingIt) {
    const fs::path missingDir = fs::path(dir_.path().toStdString()) / "no" / "config.ini";
    try {
        StorePasswordInConfigIni(missingDir, "x");
        FAIL() << "no error";
    } catch (const IniWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(missingDir.string()), std::string::npos)
            << error.what();
    }
}

// A process that has read a password stays out of core dumps (and of the user's debuggers):
// the password was found in the core of an idle process. Tried in a child, whose state can be
// set back first.
TEST_F(ConfigIniSecretTest, AProcessThatReadAPasswordIsNotDumpable) {
    WriteFile("[config]\nmotdepasse=s3cret\n", kOwnerOnly);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        const bool dumpableBefore = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
        const bool read = ConfigIniSecretSource(ConfigIni()).Read().password.has_value();
        const bool dumpableAfter = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
        // Assertions in the child would not reach the parent, so the exit code carries the result,
        // the earliest failed step first. _exit skips the exit handlers and stream flushes
        // inherited from the test runner.
        _exit(!dumpableBefore ? 2 : !read ? 3 : dumpableAfter ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: dumpable could not be set back, 3: no password read, "
                                         "4: still dumpable after the read";
}
