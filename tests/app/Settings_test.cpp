#include "app/core/Settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/FileStatus.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

// Only builds the path; neither the file nor a subfolder in the name has to exist.
std::filesystem::path PathOf(const QTemporaryDir& dir, const char* name) {
    return NativePath(dir.filePath(name));
}

struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::filesystem::path& file) {
    const std::optional<FileStatus> status = StatusOf(file);
    EXPECT_TRUE(status) << file;
    return status ? FileStamp{status->inode, status->modifiedNs} : FileStamp{};
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // The old value is read in the initialisers, before the body overwrites it. Only the pointer
    // to the name is kept, so the name must outlive the object, as a literal does.
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // A variable that was unset is removed again instead of being left behind with an empty
        // value.
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// The settings go beside the program only when the user put a config.ini there: a build
// tree or /usr/bin never receives them.
TEST(SettingsTest, ConfigIniIsBesideTheProgramOnlyWhenOneIsAlreadyThere) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Declared after home, so it is destroyed first: the variable no longer points to the
    // directory when that is deleted.
    ScopedEnv configHome("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    const std::filesystem::path inConfigHome = PathOf(home, "tolvane/config.ini");
    const std::filesystem::path beside =
        NativePath(QCoreApplication::applicationDirPath()) / "config.ini";
    // Stops here because the test would otherwise overwrite and then delete a file it did not
    // make.
    ASSERT_FALSE(std::filesystem::exists(beside)) << "a config.ini is left beside the tests";

    EXPECT_EQ(ConfigIniPath(std::nullopt), inConfigHome);
    EXPECT_EQ(ConfigIniPath(std::filesystem::path("/etc/x.ini")), "/etc/x.ini");

    std::ofstream(beside) << "[config]\n";
    EXPECT_EQ(ConfigIniPath(std::nullopt), beside);
    // Left behind, this file would trip the assertion above on the next run. The expectation
    // before it is not fatal, so the removal is reached even when it fails.
    std::filesystem::remove(beside);
}

TEST(SettingsTest, AFolderThatCannotBeMadeIsNamedWithItsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = PathOf(dir, "a-file");
    std::ofstream(file) << "";
    try {
        // A regular file stands where a folder is needed, so the system refuses. The argument
        // names config.ini, but the folder to make, and to name in the error, is its parent.
        MakeSettingsFolder(file / "tolvane" / "config.ini");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find((file / "tolvane").string()), std::string::npos) << text;
        EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    }
    MakeSettingsFolder(PathOf(dir, "made/tolvane/config.ini"));
    EXPECT_TRUE(std::filesystem::is_directory(PathOf(dir, "made/tolvane")));
}

// A disk that is full or read-only must not matter while nothing changed: the file is not
// rewritten then (same inode, same time).
TEST(SettingsTest, SavingRewritesTheFileOnlyWhenAValueChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path configIni = PathOf(dir, "config.ini");
    // The file does not exist yet; reading it gives the unset settings to start from.
    Settings settings = ReadSettings(configIni);
    settings.sender = "me@example.org";
    SaveSettings(configIni, settings);
    const FileStamp first = StampOf(configIni);

    // Two ways of changing nothing: saving what was just read back, and saving the same object
    // again.
    SaveSettings(configIni, ReadSettings(configIni));
    SaveSettings(configIni, settings);
    EXPECT_EQ(StampOf(configIni), first);

    settings.period = "30";
    SaveSettings(configIni, settings);
    // A new inode shows that a save puts a new file in place of the old one. The time is not
    // compared, as a coarse clock could give both files the same one.
    EXPECT_NE(StampOf(configIni).inode, first.inode);
    EXPECT_EQ(ReadSettings(configIni).period, "30");
    EXPECT_EQ(ReadSettings(configIni).sender, "me@example.org");
}

// Older versions saved the window's example texts as values: they read as unset and are not
// written back, while a real value beside them is kept.
TEST(SettingsTest, ExampleTextsOfOlderFilesReadAsUnsetAndAreNotWrittenBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path configIni = PathOf(dir, "config.ini");
    const std::string old =
        "[config]\nexpediteur=E-mail del remitente\ndestinataire=E-mail del destinatario\n"
        "periode=Periodo\nemule=Ruta de acceso de Emule\nserveur=Periodo\n";
    std::ofstream(configIni) << old;
    const Settings read = ReadSettings(configIni);
    const struct {
        const QString& value;
        const char* expected;
    } cases[] = {{read.sender, ""},
                 {read.recipient, ""},
                 {read.period, ""},
                 {read.emuleDir, ""},
                 {read.server, "Periodo"}};  // only a key's own example is one
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected);
    }

    const FileStamp before = StampOf(configIni);
    // The file holds example texts where read holds empty strings, and this difference must not
    // count as a change.
    SaveSettings(configIni, read);
    EXPECT_EQ(StampOf(configIni), before) << "unset values overwrote the old file";

    Settings typed = read;
    typed.recipient = "E-mail del destinatario";  // an example never becomes a value
    typed.sender = "me@example.org";
    SaveSettings(configIni, typed);
    const IniContent ini = IniFile(configIni).Read();
    // The "?" is the answer for an absent key, which tells it apart from a key with an empty
    // value.
    EXPECT_EQ(ini.ReadString("config", "expediteur", "?"), "me@example.org");
    EXPECT_EQ(ReadSettings(configIni).recipient, "");

    const std::filesystem::path fresh = PathOf(dir, "fresh.ini");
    Settings unset;
    // One real value, so that there is something to write and the keys below are absent from a
    // file that was saved.
    unset.alerts = "termine";
    SaveSettings(fresh, unset);
    const IniContent written = IniFile(fresh).Read();
    for (const char* key : {"expediteur", "destinataire", "periode", "emule"}) {
        EXPECT_EQ(written.ReadString("config", key, "?"), "?") << key;
    }
}

TEST(SettingsTest, MissingSettingsAreTheEmptyOrPlaceholderKeysAReportNeeds) {
    const Settings placeholders = ReadSettings("/nonexistent-tolvane/config.ini");
    EXPECT_EQ(MissingSettings(placeholders),
              (std::vector<QString>{"expediteur", "destinataire", "emule"}));

    Settings set = placeholders;
    set.sender = "me@example.org";
    // Blanks alone count as missing.
    set.recipient = "  ";
    set.emuleDir = "/srv/emule/";
    EXPECT_EQ(MissingSettings(set), std::vector<QString>{"destinataire"});
    set.recipient = "you@example.net";
    EXPECT_TRUE(MissingSettings(set).empty()) << "the period is not needed by --once";
}

}  // namespace
