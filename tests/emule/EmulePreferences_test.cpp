/*
 * Checks the reading of eMule's and aMule's settings and the one change made to them, switching
 * the online signature on. Tests lay down a settings file byte for byte and take one of two
 * routes: ReadEmulePreferences gives the nick, the directories and the warnings, while
 * ReadEmuleSettingsFile gives a reading that SwitchOnlineSignatureOn then uses to write the file,
 * bringing the reading up to date as well. The files come in several encodings, so results on disk
 * are compared as raw bytes. A derived fixture adds a Wine prefix, whose links turn drive letters
 * into directories.
 */
#include "emule/EmulePreferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/FileStatus.h"
#include "platform/IniFile.h"
#include "support/OddFile.h"

namespace {

// The macro has to be defined by the build, or this does not compile.
const std::filesystem::path kSamples = TOLVANE_SAMPLES_DIR;

// Binary mode keeps CR LF as it is on disk on Windows too. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Makes the parent directories first, then replaces the whole content; the stream is closed on
// return, so the code under test sees all the bytes.
void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Utf16Le(const std::u16string& text) {
    // The byte order mark comes first, then each unit with its low byte leading: U+30C6 becomes C6
    // 30.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

class EmulePreferencesTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir() const { return dir_.path().toStdString(); }
    QTemporaryDir dir_;
};

TEST_F(EmulePreferencesTest, SettingsFileIsTheFirstThatExists) {
    // With no file at all the answer is still a path, so there is a name to report. Files are then
    // added from the last choice to the first, each one taking over from the one before:
    // amule.conf, config/preferences.ini, preferences.ini.
    EXPECT_EQ(LocateSettingsFile(Dir()), Dir() / "preferences.ini");
    WriteAll(Dir() / "amule.conf", "[eMule]\n");
    EXPECT_EQ(LocateSettingsFile(Dir()), Dir() / "amule.conf");
    WriteAll(Dir() / "config" / "preferences.ini", "[eMule]\n");
    EXPECT_EQ(LocateSettingsFile(Dir()), Dir() / "config" / "preferences.ini");
    WriteAll(Dir() / "preferences.ini", "[eMule]\n");
    EXPECT_EQ(LocateSettingsFile(Dir().string() + "/"), Dir() / "preferences.ini");
}

TEST_F(EmulePreferencesTest, ReadsNickAndTemporaryDirectories) {
    struct Case {
        const char* what;
        const char* fileName;
        std::string bytes;
        QString nick;
        std::vector<std::filesystem::path> tempDirs;  // relative to the eMule directory
        std::filesystem::path incomingDir;
    };
    const std::filesystem::path d = Dir();
    const Case cases[] = {
        {"no settings file", "preferences.ini", "", "eMule User", {d / "Temp"}, d / "Incoming"},
        {"no [eMule] section",
         "preferences.ini",
         "[Proxy]\nNick=x\nTempDir=/x\n",
         "eMule User",
         {d / "Temp"},
         d / "Incoming"},
        {"eMule's mixed file: UTF-8 nick, relative TempDir",
         "config/preferences.ini",
         ReadAll(kSamples / "emule" / "preferences-mixed.ini"),
         QString::fromUtf8("\u5fae\u535a@\u4f60\u7684\u6863\u6848"),
         {d / "downloading"},
         d / "downloads"},
        {"TempDirs, trailing separators, duplicates",
         "preferences.ini",
         "[eMule]\r\nTempDir=/data/tmp/\r\nTempDirs=/data/tmp| /more |rel\\|\r\n"
         "IncomingDir=done\\\r\n",
         "eMule User",
         {"/data/tmp", "/more", d / "rel"},
         d / "done"},
        {"cp1252 path bytes become UTF-8",
         "preferences.ini",
         "[eMule]\nNick=Jos\xE9\nTempDir=/t\xE9mp\nIncomingDir=/\xE9\n",
         QString::fromUtf8("Jos\u00e9"),
         {"/t\xC3\xA9mp"},
         "/\xC3\xA9"},
        {"UTF-16LE with BOM and CRLF",
         "preferences.ini",
         Utf16Le(u"[eMule]\r\nNick=\u30C6\u30B9\r\nTempDir=/t\u00e9mp\r\n"),
         QString::fromUtf8("\u30C6\u30B9"),
         {"/t\xC3\xA9mp"},
         d / "Incoming"},
        {"aMule's byte-mapped path",
         "amule.conf",
         "[eMule]\nNick=Ren\xC3\xA9\nTempDir=/home/u/.aMule/T\xC3\x83\xC2\xA9mp\n"
         "IncomingDir=/home/u/.aMule/In\xC3\x83\xC2\xA9\n",
         QString::fromUtf8("Ren\u00e9"),
         {"/home/u/.aMule/T\xC3\xA9mp"},
         "/home/u/.aMule/In\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first settings file that exists wins, so a preferences.ini left from an earlier case
        // would hide the amule.conf of a later one.
        std::filesystem::remove_all(d / "config");
        for (const char* name : {"preferences.ini", "amule.conf"}) {
            std::filesystem::remove(d / name);
        }
        // Empty bytes stand for no file, not for an empty file.
        if (!c.bytes.empty()) {
            WriteAll(d / c.fileName, c.bytes);
        }
        const EmulePreferences preferences = ReadEmulePreferences(d);
        EXPECT_EQ(preferences.SettingsFile, d / c.fileName);
        EXPECT_EQ(preferences.Nick, c.nick);
        // Order counts here. For aMule, each UTF-8 byte of a path was itself encoded as a
        // character: C3 83 C2 A9 on disk must come back as C3 A9. Its nick is plain UTF-8 and is
        // not decoded twice.
        EXPECT_EQ(preferences.TempDirs, c.tempDirs);
        EXPECT_EQ(preferences.IncomingDir, c.incomingDir);
        EXPECT_FALSE(c.bytes.empty() && std::filesystem::exists(d / c.fileName))
            << "a read created the file";
    }
}

TEST_F(EmulePreferencesTest, WritingOnlineSignatureChangesOnlyItsLine) {
    const std::string mixed = ReadAll(kSamples / "emule" / "preferences-mixed.ini");
    // Works on a copy, so that the text before the change stays whole. 17 is the length of
    // "OnlineSignature=0"; if the sample lacked that text, find would give npos and replace would
    // throw.
    const std::string mixedAfter =
        std::string(mixed).replace(mixed.find("OnlineSignature=0"), 17, "OnlineSignature=1");
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"eMule's mixed file", mixed, mixedAfter},
        {"mixed-case section, CRLF", "[EmUlE]\r\nNick=x\r\nOnlineSignature=0\r\n[Proxy]\r\n",
         "[EmUlE]\r\nNick=x\r\nOnlineSignature=1\r\n[Proxy]\r\n"},
        {"UTF-16LE with BOM and CRLF",
         Utf16Le(u"[eMule]\r\nNick=\u30C6\r\nOnlineSignature=0\r\nTempDir=C:\\x\r\n"),
         Utf16Le(u"[eMule]\r\nNick=\u30C6\r\nOnlineSignature=1\r\nTempDir=C:\\x\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(Dir() / "preferences.ini", c.before);
        EmuleSettingsFile settings = ReadEmuleSettingsFile(Dir());
        // An empty optional means no message, not that something was written: a missing settings
        // file gives the same. That is why the bytes on disk are compared next.
        EXPECT_EQ(SwitchOnlineSignatureOn(settings), std::nullopt);
        // Comparing the whole file shows that the section's spelling, the line ends, the byte
        // order mark and the other keys survive the write.
        EXPECT_EQ(ReadAll(Dir() / "preferences.ini"), c.after);
        EXPECT_TRUE(OnlineSignatureIsOn(settings)) << "the reading follows the write";
    }
}

TEST_F(EmulePreferencesTest, NoSettingsFileIsCreated) {
    std::filesystem::create_directories(Dir() / "config");
    EmuleSettingsFile settings = ReadEmuleSettingsFile(Dir());
    EXPECT_FALSE(settings.Found);
    ASSERT_EQ(settings.Warnings.size(), 1u);
    EXPECT_NE(settings.Warnings[0].indexOf(QString::fromStdString(Dir().string())), -1)
        << settings.Warnings[0].toStdString();
    EXPECT_EQ(SwitchOnlineSignatureOn(settings), std::nullopt);  // the reading said it
    // The one entry is the config directory made above, so neither the reading nor the switch left
    // a file behind.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(Dir()), {}), 1);
}

// What eMule saves between the cycle's read and its write stays: the write is made against the
// file as it is then. eMule under Wine rewrites in place; other programs replace the file.
TEST_F(EmulePreferencesTest, ASaveBetweenTheReadAndTheWriteIsKept) {
    namespace fs = std::filesystem;
    const fs::path file = Dir() / "preferences.ini";
    const std::string before = "[eMule]\r\nNick=Old\r\nOnlineSignature=0\r\n";
    struct Case {
        const char* what;
        std::string saved;
        bool replaced;  // a new file renamed over the old one
    };
    const Case cases[] = {
        {"same size, in place", "[eMule]\r\nNick=New\r\nOnlineSignature=0\r\n", false},
        {"longer, in place", "[eMule]\r\nNick=Newer\r\nOnlineSignature=0\r\nTempDir=t\r\n", false},
        {"replaced", "[eMule]\r\nNick=New\r\nOnlineSignature=0\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(file, before);
        EmuleSettingsFile settings = ReadEmuleSettingsFile(Dir());
        ASSERT_TRUE(settings.Found);
        if (c.replaced) {
            // The rename puts another file under the same name, so the write has to go to whatever
            // the path names by then, not to the file that was read.
            WriteAll(Dir() / "saving", c.saved);
            fs::rename(Dir() / "saving", file);
        } else {
            // Opening for both reading and writing does not truncate; the bytes go over the old
            // ones from the start. Each text saved this way must be at least as long as the old
            // one, or the old end would remain.
            std::fstream(file, std::ios::in | std::ios::out | std::ios::binary) << c.saved;
        }

        // The reading is out of date by now: it still holds Nick=Old, and writing its bytes back
        // would undo the save.
        EXPECT_EQ(SwitchOnlineSignatureOn(settings), std::nullopt);

        std::string expected = c.saved;
        expected.replace(expected.find("OnlineSignature=0"), 17, "OnlineSignature=1");
        EXPECT_EQ(ReadAll(file), expected);
        // The reading must hold the bytes just written, the other program's save included.
        EXPECT_EQ(settings.Content.Bytes(), expected);
    }
}

// Only a regular file of at most the bound is read: a FIFO (or, on Windows, a directory) is
// passed over (opened without waiting for a writer), a file beyond the bound is refused before
// any byte is read.
TEST_F(EmulePreferencesTest, OnlyARegularFileWithinTheBoundIsRead) {
    namespace fs = std::filesystem;
    // The odd file takes the place that is looked at first, so the search has to go past it, with
    // a warning, to reach the one in config.
    ASSERT_TRUE(testsupport::MakeOddFile(Dir() / "preferences.ini"));
    WriteAll(Dir() / "config" / "preferences.ini", "[eMule]\nNick=Config\n");
    EmuleSettingsFile settings = ReadEmuleSettingsFile(Dir());
    EXPECT_TRUE(settings.Found);
    EXPECT_EQ(settings.Path, Dir() / "config" / "preferences.ini");
    ASSERT_EQ(settings.Warnings.size(), 1u);
    EXPECT_NE(
        settings.Warnings[0].indexOf(QString::fromStdString((Dir() / "preferences.ini").string())),
        -1)
        << settings.Warnings[0].toStdString();

    const fs::path large = Dir() / "config" / "preferences.ini";
    WriteAll(large, "[eMule]\nNick=Large\n");
    // One byte over the bound. The file still begins with a readable nick, so the "none" below
    // shows that its content was not used.
    fs::resize_file(large, kMaxSettingsFileBytes + 1);  // sparse
    settings = ReadEmuleSettingsFile(Dir());
    EXPECT_FALSE(settings.Found);
    EXPECT_EQ(settings.Path, large);
    EXPECT_EQ(settings.Content.ReadString("eMule", "Nick", "none"), "none");
    // The odd file is still there and gives the first warning again; the size gives the second.
    ASSERT_EQ(settings.Warnings.size(), 2u);
    EXPECT_NE(settings.Warnings[1].indexOf("4 MB"), -1) << settings.Warnings[1].toStdString();

    fs::resize_file(large, kMaxSettingsFileBytes);
    EXPECT_TRUE(ReadEmuleSettingsFile(Dir()).Found) << "the bound itself is allowed";
}

TEST_F(EmulePreferencesTest, SettingsAlreadyOnAreLeftUntouched) {
    namespace fs = std::filesystem;
    struct Case {
        std::string before;
        bool rewritten;
    };
    // Section and key are matched without regard to case, blanks around the equals sign do not
    // matter, and 2 counts as on just as 1 does. A value under [Proxy] does not count, so that
    // file has to gain the setting for eMule.
    const Case cases[] = {
        {"[eMule]\r\nOnlineSignature=1\r\n", false},
        {"[EMULE]\nonlinesignature = 2\n", false},
        {Utf16Le(u"[eMule]\r\nOnlineSignature=1\r\n"), false},
        {"[eMule]\nOnlineSignature=0\n", true},
        {"[eMule]\nOnlineSignature=on\n", true},  // eMule reads it as a number: 0
        {"[Proxy]\nOnlineSignature=1\n", true},
    };
    const fs::path file = Dir() / "preferences.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WriteAll(file, c.before);
        // An hour back, so that a rewrite shows in the file time even where the clock's steps are
        // coarse; a fresh file rewritten at once might keep the same stamp.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(file, old);
        // As the file system keeps it: some keep file times more coarsely than the clock.
        const fs::file_time_type stamped = fs::last_write_time(file);
        const std::optional<FileStatus> before = StatusOf(file);
        ASSERT_TRUE(before);

        EmuleSettingsFile settings = ReadEmuleSettingsFile(Dir());
        EXPECT_EQ(SwitchOnlineSignatureOn(settings), std::nullopt);

        const std::optional<FileStatus> after = StatusOf(file);
        ASSERT_TRUE(after);
        // The same inode before and after means the file was not swapped for a new one, whether it
        // was rewritten or left alone.
        EXPECT_EQ(after->inode, before->inode) << "changed in place";
        EXPECT_EQ(fs::last_write_time(file) != stamped, c.rewritten);
        EXPECT_EQ(ReadAll(file) != c.before, c.rewritten);
        // Reads the file afresh, so the setting is judged by what is on disk and not by the
        // reading in memory.
        EXPECT_TRUE(OnlineSignatureIsOn(ReadEmuleSettingsFile(Dir())));
    }
}

// A Wine prefix as eMule run by Wine leaves it: the drive links in dosdevices/, eMule's
// directory on drive C:, its settings in the ANSI code page.
class EmuleUnderWineTest : public EmulePreferencesTest {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // Links in the temporary path itself are resolved first, because the expected paths are
        // built from this one and compared with paths found by way of the drive links.
        base_ = fs::canonical(Dir());
        prefix_ = base_ / "prefix";
        fs::create_directories(prefix_ / "dosdevices");
        fs::create_directories(prefix_ / "drive_c" / "Program Files" / "eMule" / "Temp");
        fs::create_directories(prefix_ / "drive_c" / "Program Files" / "eMule" / "Incoming");
        // The name is split because a hex escape takes in each hex digit that follows: the c of
        // "chargements" would otherwise become part of \xA9.
        fs::create_directories(prefix_ / "drive_c" / "users" / "Me" /
                               "T\xC3\xA9l\xC3\xA9"
                               "chargements" /
                               "Part Files");
        fs::create_directories(base_ / "elsewhere");
        // A relative link is resolved from dosdevices, so this leads to the prefix's own drive_c,
        // while d: leads out of the prefix. There is no link for e:, which a test relies on.
        fs::create_directory_symlink("../drive_c", prefix_ / "dosdevices" / "c:");
        fs::create_directory_symlink(base_ / "elsewhere", prefix_ / "dosdevices" / "d:");
        emuleDir_ = prefix_ / "drive_c" / "Program Files" / "eMule";
    }
    std::filesystem::path base_;
    std::filesystem::path prefix_;
    std::filesystem::path emuleDir_;
};

TEST_F(EmuleUnderWineTest, DrivePathsLeadIntoThePrefix) {
    namespace fs = std::filesystem;
    // TempDir and TempDirs name five directories between them and three are left: e: has no link,
    // and the last entry differs from TempDir only in case, so it is a duplicate. The byte C9 is a
    // capital E with acute accent in cp1252 and must match the small one on disk.
    WriteAll(emuleDir_ / "config" / "preferences.ini",
             "[eMule]\r\n"
             "IncomingDir=C:\\program files\\EMULE\\Incoming\r\n"
             "TempDir=C:\\Program Files\\eMule\\Temp\\\r\n"
             "TempDirs=c:\\USERS\\me\\T\xC9L\xC9"
             "CHARGEMENTS\\part files|D:\\Stuff"
             "|e:\\nowhere|C:\\Program Files\\eMule\\temp\r\n");
    const EmulePreferences preferences = ReadEmulePreferences(emuleDir_);
    const fs::path driveC = prefix_ / "drive_c";
    // Written in another case in the settings, the path comes back as it is spelt on disk.
    EXPECT_EQ(preferences.IncomingDir, driveC / "Program Files" / "eMule" / "Incoming");
    // A directory that does not exist stays in the list when its drive is mapped; the warning is
    // what tells the user.
    const std::vector<fs::path> expected{
        driveC / "Program Files" / "eMule" / "Temp",
        driveC / "users" / "Me" /
            "T\xC3\xA9l\xC3\xA9"
            "chargements" /
            "Part Files",
        base_ / "elsewhere" / "Stuff",
    };
    EXPECT_EQ(preferences.TempDirs, expected);
    // D:\Stuff does not exist; no prefix maps e:.
    ASSERT_EQ(preferences.Warnings.size(), 2u);
    // Drives that cannot be mapped are reported before directories that cannot be listed.
    const std::string unmapped = preferences.Warnings[0].toStdString();
    EXPECT_NE(unmapped.find("e:\\nowhere"), std::string::npos) << unmapped;
    EXPECT_NE(unmapped.find("unidad E:"), std::string::npos) << unmapped;
    const std::string missing = preferences.Warnings[1].toStdString();
    EXPECT_NE(missing.find((base_ / "elsewhere" / "Stuff").string()), std::string::npos) << missing;
    EXPECT_NE(missing.find("no existe"), std::string::npos) << missing;
}

TEST_F(EmuleUnderWineTest, DrivePathsOutsideAPrefixAreReportedNotGuessed) {
    const std::filesystem::path native = base_ / "native-emule";
    WriteAll(native / "preferences.ini",
             "[eMule]\nTempDir=C:\\Program Files\\eMule\\Temp\nIncomingDir=C:\\In\n");
    const EmulePreferences preferences = ReadEmulePreferences(native);
    // A drive path that leads nowhere is dropped, and the defaults Temp and Incoming do not take
    // its place: both results stay empty.
    EXPECT_TRUE(preferences.TempDirs.empty());
    EXPECT_EQ(preferences.IncomingDir, std::filesystem::path());
    ASSERT_EQ(preferences.Warnings.size(), 1u);
    EXPECT_NE(preferences.Warnings[0].indexOf("C:\\Program Files\\eMule\\Temp"), -1)
        << preferences.Warnings[0].toStdString();
}

TEST_F(EmulePreferencesTest, TemporaryDirectoriesThatCannotBeListedAreReported) {
    namespace fs = std::filesystem;
    const fs::path d = Dir();
    fs::create_directories(d / "good");
    WriteAll(d / "file", "x");
    struct Case {
        fs::path dir;
        const char* reason;  // nullptr: no warning
    };
    // A path below a regular file counts as missing; only the file itself is reported as not being
    // a directory.
    std::vector<Case> cases = {
        {d / "good", nullptr},
        {d / "missing", "no existe"},
        {d / "file", "no es un directorio"},
        {d / "file" / "below", "no existe"},
    };
    // A folder without permissions, where they keep it from being listed (not for root, nor
    // on Windows, where they only mark it read-only).
    fs::create_directories(d / "locked");
    fs::permissions(d / "locked", fs::perms::none);
    // Tries the listing as the current user instead of guessing from the system; the case is added
    // only if it fails here.
    std::error_code listing;
    fs::directory_iterator(d / "locked", listing);
    if (listing) {
        cases.push_back({d / "locked", "no se puede leer"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir.string());
        const std::vector<QString> warnings = TempDirWarnings({c.dir});
        if (!c.reason) {
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].indexOf(QString::fromStdString(c.dir.string())), -1)
            << warnings[0].toStdString();
        EXPECT_NE(warnings[0].indexOf(c.reason), -1) << warnings[0].toStdString();
    }
    // Gives the permissions back so that the temporary directory can be removed at the end.
    if (fs::exists(d / "locked")) {
        fs::permissions(d / "locked", fs::perms::owner_all);
    }

    // Through the settings: eMule's default Temp below the eMule directory is missing here.
    WriteAll(d / "preferences.ini", "[eMule]\nTempDirs=good\n");
    // TempDirs does not replace TempDir: with that key missing, the default Temp is added to good.
    // Two directories, then, and a warning for the one that does not exist.
    const EmulePreferences preferences = ReadEmulePreferences(d);
    ASSERT_EQ(preferences.TempDirs.size(), 2u);
    ASSERT_EQ(preferences.Warnings.size(), 1u);
    EXPECT_NE(preferences.Warnings[0].indexOf(QString::fromStdString((d / "Temp").string())), -1)
        << preferences.Warnings[0].toStdString();
}

}  // namespace
