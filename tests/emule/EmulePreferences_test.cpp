#include "emule/EmulePreferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "platform/IniFile.h"

namespace {

const std::filesystem::path kSamples = TOLVANE_SAMPLES_DIR;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Utf16Le(const std::u16string& text) {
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
    };
    const std::filesystem::path d = Dir();
    const Case cases[] = {
        {"no settings file", "preferences.ini", "", "eMule User", {d / "Temp"}},
        {"no [eMule] section",
         "preferences.ini",
         "[Proxy]\nNick=x\nTempDir=/x\n",
         "eMule User",
         {d / "Temp"}},
        {"eMule's mixed file: UTF-8 nick, relative TempDir",
         "config/preferences.ini",
         ReadAll(kSamples / "emule" / "preferences-mixed.ini"),
         QString::fromUtf8("\u5fae\u535a@\u4f60\u7684\u6863\u6848"),
         {d / "downloading"}},
        {"TempDirs, trailing separators, duplicates",
         "preferences.ini",
         "[eMule]\r\nTempDir=/data/tmp/\r\nTempDirs=/data/tmp| /more |rel\\|\r\n",
         "eMule User",
         {"/data/tmp", "/more", d / "rel"}},
        {"cp1252 path bytes become UTF-8",
         "preferences.ini",
         "[eMule]\nNick=Jos\xE9\nTempDir=/t\xE9mp\n",
         QString::fromUtf8("Jos\u00e9"),
         {"/t\xC3\xA9mp"}},
        {"UTF-16LE with BOM and CRLF",
         "preferences.ini",
         Utf16Le(u"[eMule]\r\nNick=\u30C6\u30B9\r\nTempDir=/t\u00e9mp\r\n"),
         QString::fromUtf8("\u30C6\u30B9"),
         {"/t\xC3\xA9mp"}},
        {"aMule's byte-mapped path",
         "amule.conf",
         "[eMule]\nNick=Ren\xC3\xA9\nTempDir=/home/u/.aMule/T\xC3\x83\xC2\xA9mp\n",
         QString::fromUtf8("Ren\u00e9"),
         {"/home/u/.aMule/T\xC3\xA9mp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(d / "config");
        for (const char* name : {"preferences.ini", "amule.conf"}) {
            std::filesystem::remove(d / name);
        }
        if (!c.bytes.empty()) {
            WriteAll(d / c.fileName, c.bytes);
        }
        const EmulePreferences preferences = ReadEmulePreferences(d);
        EXPECT_EQ(preferences.SettingsFile, d / c.fileName);
        EXPECT_EQ(preferences.Nick, c.nick);
        EXPECT_EQ(preferences.TempDirs, c.tempDirs);
        EXPECT_FALSE(c.bytes.empty() && std::filesystem::exists(d / c.fileName))
            << "a read created the file";
    }
}

TEST_F(EmulePreferencesTest, WritingOnlineSignatureChangesOnlyItsLine) {
    const std::string mixed = ReadAll(kSamples / "emule" / "preferences-mixed.ini");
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
        WriteOnlineSignatureOn(LocateSettingsFile(Dir()));
        EXPECT_EQ(ReadAll(Dir() / "preferences.ini"), c.after);
    }
}

TEST_F(EmulePreferencesTest, MissingFileIsCreatedWithTheKey) {
    WriteOnlineSignatureOn(LocateSettingsFile(Dir()));
    const std::filesystem::path created = Dir() / "preferences.ini";
    ASSERT_TRUE(std::filesystem::exists(created));
    EXPECT_EQ(ReadAll(created).rfind("[emule]", 0), 0u);
    EXPECT_EQ(IniFile(created).ReadString("eMule", "OnlineSignature", ""), "1");
}

TEST_F(EmulePreferencesTest, FailedWriteNamesTheFile) {
    // An "eMule directory" that is a plain file: nothing can be written below it, not even
    // by root.
    const std::filesystem::path notADirectory = Dir() / "file";
    WriteAll(notADirectory, "x");
    try {
        WriteOnlineSignatureOn(LocateSettingsFile(notADirectory));
        ADD_FAILURE() << "no error";
    } catch (const IniWriteError& error) {
        EXPECT_NE(std::string(error.what()).find((notADirectory / "preferences.ini").string()),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
