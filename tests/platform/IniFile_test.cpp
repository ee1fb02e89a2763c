#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    std::filesystem::path Write(const std::string& bytes) {
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_;
    }
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    QTemporaryDir dir_;
    std::filesystem::path path_ = std::filesystem::path(dir_.path().toStdString()) / "test.ini";
};

std::string Utf16(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

TEST_F(IniFileTest, Reads) {
    struct Case {
        const char* name;
        std::string file;
        const char* section;
        const char* key;
        QString expected;
    };
    const std::string longValue(3000, 'x');
    const Case cases[] = {
        {"plain", "[config]\nemule=/data/\n", "config", "emule", "/data/"},
        {"case-insensitive names", "[CONFIG]\r\nEMULE=/x/\r\n", "config", "Emule", "/x/"},
        {"blanks trimmed", "[a]\n  k  =   v w  \t\n", "a", "k", "v w"},
        {"double quotes removed", "[a]\nk=\"/q/\"\n", "a", "k", "/q/"},
        {"single quotes removed", "[a]\nk='x'\n", "a", "k", "x"},
        {"one pair only", "[a]\nk=\"\"x\"\"\n", "a", "k", "\"x\""},
        {"unbalanced quotes kept", "[a]\nk=\"x\n", "a", "k", "\"x"},
        {"empty value is not the default", "[a]\nk=\n", "a", "k", ""},
        {"missing key", "[a]\nother=1\n", "a", "k", "default"},
        {"missing section", "[b]\nk=1\n", "a", "k", "default"},
        {"key of another section", "[a]\n[b]\nk=1\n", "a", "k", "default"},
        {"first of two lines", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        {"first of two sections", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "default"},
        {"limit of 2047", "[a]\nk=" + longValue + "\n", "a", "k", QString(2047, 'x')},
        {"UTF-8 value", "[a]\nk=\xE5\xBE\xAE\n", "a", "k", QString::fromUtf8("\xE5\xBE\xAE")},
        {"cp1252 value", "[a]\nk=C:\\T\xE9l\x80\n", "a", "k", QString::fromUtf8("C:\\Tél€")},
        {"UTF-8 BOM file", "\xEF\xBB\xBF[a]\nk=\xC3\xA9\n", "a", "k", QString::fromUtf8("é")},
        {"UTF-16LE file", Utf16(u"[a]\r\nk=\u00E9\u4E2D\r\n"), "a", "k",
         QString::fromUtf16(u"\u00E9\u4E2D")},
    };
    for (const Case& c : cases) {
        Write(c.file);
        EXPECT_EQ(IniFile(path_).ReadString(c.section, c.key, "default"), c.expected) << c.name;
    }
    EXPECT_EQ(IniFile(path_.parent_path() / "missing.ini").ReadString("a", "k", "d"), "d");
}

TEST_F(IniFileTest, WritesChangeOnlyTheLineConcerned) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        std::string after;
    };
    const Case cases[] = {
        {"in place, names keep their case", "[EMULE]\r\nNick=x\r\nONLINESIGNATURE=0\r\nz=1\r\n",
         "emule", "OnlineSignature", "[EMULE]\r\nNick=x\r\nONLINESIGNATURE=1\r\nz=1\r\n"},
        {"padded line", "[eMule]\nOnlineSignature   =   0\n", "emule", "OnlineSignature",
         "[eMule]\nOnlineSignature   =   1\n"},
        {"key added at the end of its section", "[a]\nx=1\n\n[b]\ny=2\n", "a", "k",
         "[a]\nx=1\nk=1\n\n[b]\ny=2\n"},
        {"section added at the end", "[b]\r\ny=2\r\n", "a", "k", "[b]\r\ny=2\r\n[a]\r\nk=1\r\n"},
        {"no final line end", "[a]\nx=1", "a", "k", "[a]\nx=1\nk=1\n"},
        {"other bytes untouched", "[eMule]\nNick=\xE5\xBE\xAE\nTempDir=C:\\T\xE9l\nk=0\n", "eMule",
         "k", "[eMule]\nNick=\xE5\xBE\xAE\nTempDir=C:\\T\xE9l\nk=1\n"},
        {"UTF-8 BOM kept", "\xEF\xBB\xBF[a]\nk=0\n", "a", "k", "\xEF\xBB\xBF[a]\nk=1\n"},
        {"UTF-16LE kept", Utf16(u"[eMule]\r\nNick=\u4E2D\r\nk=0\r\n"), "emule", "k",
         Utf16(u"[eMule]\r\nNick=\u4E2D\r\nk=1\r\n")},
        {"UTF-16LE key added", Utf16(u"[a]\r\n"), "a", "k", Utf16(u"[a]\r\nk=1\r\n")},
    };
    for (const Case& c : cases) {
        Write(c.before);
        IniFile(path_).WriteString(c.section, c.key, "1");
        EXPECT_EQ(Content(), c.after) << c.name;
    }
}

TEST_F(IniFileTest, CreatesAMissingFileAndKeepsPermissions) {
    IniFile ini(path_);
    ini.WriteString("config", "expediteur", "a@example.org");
    ini.WriteString("config", "periode", "-3");
    EXPECT_EQ(Content(), "[config]\nexpediteur=a@example.org\nperiode=-3\n");
    EXPECT_EQ(ini.ReadString("config", "periode", ""), "-3");

    namespace fs = std::filesystem;
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(path_, mode);
    ini.WriteString("config", "periode", "5");
    EXPECT_EQ(fs::status(path_).permissions(), mode);
    EXPECT_EQ(ini.ReadString("config", "periode", ""), "5");
}

TEST_F(IniFileTest, FailedWritesNameTheFileAndLeaveItAlone) {
    Write("[a]\nk=0\n");
    namespace fs = std::filesystem;
    fs::permissions(path_, fs::perms::owner_read);
    try {
        IniFile(path_).WriteString("a", "k", "1");
        FAIL() << "a read-only file was written";
    } catch (const IniWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos);
    }
    EXPECT_EQ(Content(), "[a]\nk=0\n");

    const auto inMissingDir = path_.parent_path() / "no-such-dir" / "config.ini";
    EXPECT_THROW(IniFile(inMissingDir).WriteString("a", "k", "1"), IniWriteError);
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(IniFile(path_).WriteString("a", "k", "1\n[evil]"), IniWriteError);
    EXPECT_EQ(Content(), "[a]\nk=0\n");
}
