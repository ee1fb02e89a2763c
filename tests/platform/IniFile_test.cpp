/*
 * Checks reading and writing of ini files down to the single byte, since a write may change only
 * what it was asked to. The fixture puts given bytes into one file of a temporary directory,
 * IniFile works on that file by path, and Content returns the raw bytes for comparison. Where no
 * file is needed, IniContent::FromBytes and ApplyIniWrites take the bytes directly, and several
 * tests run both ways to hold them to the same result. Refused writes must throw IniWriteError and
 * leave the bytes as they were. Encodings run through all of this: the bytes of the file decide
 * how names and values are read and written.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/FileStatus.h"

namespace {

// Every test gets a new object of this class, hence a new directory, and path_ names no file until
// a test writes one.
class IniFileTest : public ::testing::Test {
  protected:
    std::filesystem::path Write(const std::string& bytes) {
        // Opening for output empties the file first, so a short case leaves no tail of a longer
        // one before it.
        std::ofstream(path_, std::ios::binary) << bytes;
        return path_;
    }
    // Reads in binary and decodes nothing, so byte order marks, line ends and 8-bit characters are
    // compared exactly.
    std::string Content() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        return buffer.str();
    }
    // Must stay declared before path_: members are initialised in this order, and path_ is built
    // from this directory's name.
    QTemporaryDir dir_;
    std::filesystem::path path_ = std::filesystem::path(dir_.path().toStdString()) / "test.ini";
};

// Gives the bytes of a UTF-16LE file: the mark FF FE, then each unit with its low byte first, so
// U+4E2D becomes 2D 4E. A character beyond U+FFFF is already two units in the text and comes out
// as four bytes.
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
    // A lookup stops at the first section of the name: with k only in the second [a], the default
    // is returned. One pair of matching quotes is taken off, so ""x"" reads as "x" with its
    // quotes. Bytes that are not valid UTF-8, such as E9 before "l", are read as Windows-1252,
    // where E9 is é and 80 is €.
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
        // "default" is a value no file here holds, so a key that is missing can be told from one
        // that is empty.
        EXPECT_EQ(IniFile(path_).ReadString(c.section, c.key, "default"), c.expected) << c.name;
        EXPECT_EQ(IniContent::FromBytes(c.file).ReadString(c.section, c.key, "default"), c.expected)
            << c.name;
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
    // Added lines take the line end the file already uses, and a new key goes after the last line
    // of its section, before the blank line that follows. With a lone CR at the end, adding just
    // "\n" would form a CRLF and x would lose its CR; a whole CRLF is added instead, which keeps
    // it.
    const Case cases[] = {
        {"in place, names keep their case", "[EMULE]\r\nNick=x\r\nONLINESIGNATURE=0\r\nz=1\r\n",
         "emule", "OnlineSignature", "[EMULE]\r\nNick=x\r\nONLINESIGNATURE=1\r\nz=1\r\n"},
        {"padded line", "[eMule]\nOnlineSignature   =   0\n", "emule", "OnlineSignature",
         "[eMule]\nOnlineSignature   =   1\n"},
        {"key added at the end of its section", "[a]\nx=1\n\n[b]\ny=2\n", "a", "k",
         "[a]\nx=1\nk=1\n\n[b]\ny=2\n"},
        {"section added at the end", "[b]\r\ny=2\r\n", "a", "k", "[b]\r\ny=2\r\n[a]\r\nk=1\r\n"},
        {"no final line end", "[a]\nx=1", "a", "k", "[a]\nx=1\nk=1\n"},
        // x reads "1\r" before and after.
        {"last line ending in a lone CR", "[a]\nx=1\r", "a", "k", "[a]\nx=1\r\r\nk=1\n"},
        {"other bytes untouched", "[eMule]\nNick=\xE5\xBE\xAE\nTempDir=C:\\T\xE9l\nk=0\n", "eMule",
         "k", "[eMule]\nNick=\xE5\xBE\xAE\nTempDir=C:\\T\xE9l\nk=1\n"},
        {"UTF-8 BOM kept", "\xEF\xBB\xBF[a]\nk=0\n", "a", "k", "\xEF\xBB\xBF[a]\nk=1\n"},
        {"UTF-16LE kept", Utf16(u"[eMule]\r\nNick=\u4E2D\r\nk=0\r\n"), "emule", "k",
         Utf16(u"[eMule]\r\nNick=\u4E2D\r\nk=1\r\n")},
        {"UTF-16LE key added", Utf16(u"[a]\r\n"), "a", "k", Utf16(u"[a]\r\nk=1\r\n")},
    };
    for (const Case& c : cases) {
        // The same case runs on bytes in memory and then through a file, so both ways must give
        // identical bytes.
        EXPECT_EQ(ApplyIniWrites(c.before, c.section, {{c.key, "1"}}), c.after) << c.name;
        Write(c.before);
        IniFile(path_).WriteString(c.section, c.key, "1");
        EXPECT_EQ(Content(), c.after) << c.name;
    }
}

// A password that moved to the keyring leaves no trace in the file: the key goes, every
// other byte stays.
TEST_F(IniFileTest, RemovingAKeyDeletesItsLinesOnly) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // Both lines in [CONFIG] must go: a read returns the first one, so deleting that alone would
    // bring the second password, b, to light. The line in [other] stays, and so does a section
    // that merely bears the key's name.
    const Case cases[] = {
        {"one line, CRLF kept", "[config]\r\nserveur=s\r\nmotdepasse=p\r\nport=587\r\n",
         "[config]\r\nserveur=s\r\nport=587\r\n"},
        {"every duplicate, any case",
         "[CONFIG]\nMotDePasse = a\nx=1\nmotdepasse=b\n[other]\nmotdepasse=c\n",
         "[CONFIG]\nx=1\n[other]\nmotdepasse=c\n"},
        {"last line without an end", "[config]\nx=1\nmotdepasse=p", "[config]\nx=1\n"},
        {"UTF-16LE", Utf16(u"[config]\r\nmotdepasse=\u00E9\r\nx=1\r\n"),
         Utf16(u"[config]\r\nx=1\r\n")},
        {"not there", "[config]\nx=1\n[motdepasse]\n", "[config]\nx=1\n[motdepasse]\n"},
    };
    for (const Case& c : cases) {
        Write(c.before);
        IniFile(path_).RemoveKey("config", "motdepasse");
        EXPECT_EQ(Content(), c.after) << c.name;
        // Read back with a default of its own, which shows that no line of the key is left for a
        // reader to find.
        EXPECT_EQ(IniFile(path_).ReadString("config", "motdepasse", "none"), "none") << c.name;
    }
    std::filesystem::remove(path_);
    IniFile(path_).RemoveKey("config", "motdepasse");
    EXPECT_FALSE(std::filesystem::exists(path_)) << "removing from no file creates one";
}

TEST_F(IniFileTest, CreatesAMissingFileAndKeepsPermissions) {
    // One object serves for all the writes and reads below, so each call has to see what the
    // earlier ones left in the file. The first write creates file and section, the second adds its
    // key to that section.
    IniFile ini(path_);
    ini.WriteString("config", "expediteur", "a@example.org");
    ini.WriteString("config", "periode", "-3");
    EXPECT_EQ(Content(), "[config]\nexpediteur=a@example.org\nperiode=-3\n");
    EXPECT_EQ(ini.ReadString("config", "periode", ""), "-3");

    namespace fs = std::filesystem;
    // Mode 0640, set after the file was made, so a write that put a file with some fixed mode in
    // its place would show.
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
        // The message must carry the path, so whoever reads it knows which file could not be
        // written.
        EXPECT_NE(std::string(error.what()).find(path_.string()), std::string::npos);
    }
    EXPECT_EQ(Content(), "[a]\nk=0\n");

    // The folder is missing too: a write creates a file but not the directory above it.
    const auto inMissingDir = path_.parent_path() / "no-such-dir" / "config.ini";
    EXPECT_THROW(IniFile(inMissingDir).WriteString("a", "k", "1"), IniWriteError);
    // Writing is allowed again, so the refusal that follows comes from the line break in the
    // value. Written as it is, that value would open a section [evil].
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_THROW(IniFile(path_).WriteString("a", "k", "1\n[evil]"), IniWriteError);
    EXPECT_EQ(Content(), "[a]\nk=0\n");

    // A directory where the file should be reads as an empty file and is never written over.
    const auto directory = path_.parent_path() / "a-directory.ini";
    fs::create_directory(directory);
    EXPECT_EQ(IniFile(directory).ReadString("a", "k", "none"), QStringLiteral("none"));
    EXPECT_THROW(IniFile(directory).WriteString("a", "k", "1"), IniWriteError);
    EXPECT_TRUE(fs::is_directory(directory));
}

namespace {

// The encodings a profile file comes in, each holding "[a]" and "k=0" and, where the encoding
// shows in the bytes, a non-ASCII value of its own.
struct FileKind {
    const char* name;
    std::string bytes;
};

std::vector<FileKind> FileKinds() {
    // The bytes tell the encoding: E9 followed by "l" is not valid UTF-8, while C3 A9 is. The
    // empty entry stands for a file still to be made and is the one kind in which k has no earlier
    // value.
    return {
        {"new file", ""},
        {"ASCII", "[a]\r\nk=0\r\n"},
        {"Windows-1252", "[a]\nt=C:\\T\xE9l\nk=0\n"},
        {"UTF-8 without BOM", "[a]\nt=\xC3\xA9\nk=0\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[a]\nk=0\n"},
        {"UTF-16LE", Utf16(u"[a]\r\nk=0\r\n")},
    };
}

}  // namespace

TEST_F(IniFileTest, AcceptedWritesReadBackAsWritten) {
    struct Case {
        QString section;
        QString key;
        QString value;
    };
    // Values and names that look risky but read back unchanged: a quote without its partner is
    // kept, only the first "=" of a line divides key from value, and 2047 characters just fit. The
    // accented letters and the euro sign exist in Windows-1252 as well, so these cases can be
    // written to every kind of file.
    const Case cases[] = {
        {"a", "k", "1"},
        {"a", "k", ""},
        {"a", "k", "inner  blanks\tkept"},
        {"a", "k", "\"only at the start"},
        {"a", "k", "'x\""},
        {"a", "k", "a=b=[c]"},
        {"a", "k", QString(2047, 'x')},
        {"a", "k", QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC")},
        {"a", ";k", "comment-like key"},
        {"a", "k]x", "bracket inside the key"},
        {"new[one", "k", "section opening a bracket"},
        {"n = m", "k", "section holding ="},
        {QString::fromUtf8("S\xC3\xA9"), QString::fromUtf8("cl\xC3\xA9"), "8-bit names"},
    };
    // Each case meets each kind of file: 6 kinds by 13 cases make 78 writes, which is why the
    // trace names both.
    for (const FileKind& kind : FileKinds()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " / " + c.key.toStdString());
            const std::string after = ApplyIniWrites(kind.bytes, c.section, {{c.key, c.value}});
            const IniContent content = IniContent::FromBytes(after);
            // For the empty value this also proves that the line was written, since a missing key
            // would read as "default".
            EXPECT_EQ(content.ReadString(c.section, c.key, "default"), c.value);
            // The write touches nothing else.
            EXPECT_EQ(content.ReadString("a", "k", "default"), c.section == "a" && c.key == "k"
                                                                   ? c.value
                                                               : kind.bytes.empty() ? "default"
                                                                                    : "0");
        }
    }
}

TEST_F(IniFileTest, WritesThatWouldReadBackDifferentlyAreRefusedNamingTheKey) {
    struct Case {
        const char* what;
        QString section;
        QString key;
        QString value;
        bool sectionAtFault;  // then the message names the section
    };
    // Each of these would be read back as something else. Key "b=c" with value "v" makes the line
    // "b=c=v", which is key b with value "c=v"; key "[x" with value "v]" makes "[x=v]", a section
    // header. Outer blanks and a matching pair of quotes are dropped by a read, and a value is cut
    // at 2047 characters, so 2048 is one too many.
    const Case cases[] = {
        {"key holding =", "a", "b=c", "v", false},
        {"key like a section header", "a", "[x]", "v", false},
        {"key opening a bracket", "a", "[x", "v]", false},
        {"key with a leading blank", "a", " k2", "v", false},
        {"key with a trailing tab", "a", "k2\t", "v", false},
        {"empty key", "a", "", "v", false},
        {"key with a line break", "a", "k\nk", "v", false},
        {"section with a trailing blank", "b ", "k2", "v", true},
        {"section holding ]", "b]c", "k2", "v", true},
        {"section with a line break", "b\r", "k2", "v", true},
        {"empty section", "", "k2", "v", true},
        {"value with a leading blank", "a", "k", " v", false},
        {"value with a trailing tab", "a", "k", "v\t", false},
        {"value in double quotes", "a", "k", "\"v\"", false},
        {"value in single quotes", "a", "k", "'v'", false},
        {"value over 2047 characters", "a", "k", QString(2048, 'x'), false},
        {"value with a line break", "a", "k", "1\n[evil]", false},
        {"value with a carriage return", "a", "k", "1\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = "[a]\nk=0\n";
        Write(before);
        // The name stands in the message exactly as given, blanks and line breaks included, behind
        // the word for the part at fault.
        const std::string named = c.sectionAtFault ? "section \"" + c.section.toStdString() + "\""
                                                   : "key \"" + c.key.toStdString() + "\"";
        try {
            // A good pair goes first in the same call: the file must stay as it was, so one
            // refused pair holds back the whole batch.
            IniFile(path_).WriteStrings(c.section, {{"first", "fine"}, {c.key, c.value}});
            FAIL() << "written";
        } catch (const IniWriteError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path_.string()), std::string::npos) << message;
            EXPECT_NE(message.find(named), std::string::npos) << message;
        }
        EXPECT_EQ(Content(), before);
        EXPECT_THROW(ApplyIniWrites(before, c.section, {{c.key, c.value}}), IniWriteError);
    }
    // The refusal has to come before the file is made, or a bad key would leave an empty file
    // behind.
    const auto missing = path_.parent_path() / "never-created.ini";
    EXPECT_THROW(IniFile(missing).WriteString("a", "k=", "1"), IniWriteError);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(IniFileTest, WrittenValuesTakeTheFilesEncoding) {
    // Both characters exist in each encoding but with different bytes: E9 80 in Windows-1252, C3
    // A9 E2 82 AC in UTF-8. The bytes written therefore show which encoding was chosen.
    const QString accented = QString::fromUtf8("\xC3\xA9\xE2\x82\xAC");  // é€
    struct Case {
        std::string before;
        QString value;
        std::string after;
    };
    // The other value, t, settles the encoding of a file without a mark. With plain ASCII or no
    // content there is nothing to go by, and UTF-8 is used. The last case adds a character beyond
    // U+FFFF, which UTF-16 holds as two units.
    const Case cases[] = {
        {"[a]\nt=C:\\T\xE9l\nk=0\n", accented, "[a]\nt=C:\\T\xE9l\nk=\xE9\x80\n"},
        {"[a]\nt=\xC3\xA9\nk=0\n", accented, "[a]\nt=\xC3\xA9\nk=\xC3\xA9\xE2\x82\xAC\n"},
        {"[a]\nk=0\n", accented, "[a]\nk=\xC3\xA9\xE2\x82\xAC\n"},
        {"", accented, "[a]\nk=\xC3\xA9\xE2\x82\xAC\n"},
        {"\xEF\xBB\xBF[a]\nk=0\n", QString::fromUtf16(u"\u4E2D"),
         "\xEF\xBB\xBF[a]\nk=\xE4\xB8\xAD\n"},
        {Utf16(u"[a]\r\nk=0\r\n"), QString::fromUtf16(u"\u4E2D\U0001F600"),
         Utf16(u"[a]\r\nk=\u4E2D\U0001F600\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Write(c.before);
        IniFile(path_).WriteString("a", "k", c.value);
        EXPECT_EQ(Content(), c.after);
        EXPECT_EQ(IniFile(path_).ReadString("a", "k", ""), c.value);
    }

    // The single byte E9 makes this a Windows-1252 file, so a character outside that set cannot be
    // written without changing the bytes already there.
    const std::string ansi = "[a]\nt=C:\\T\xE9l\nk=0\n";
    struct Refused {
        QString section;
        QString key;
        QString value;
    };
    const Refused refused[] = {
        {"a", "k", QString::fromUtf16(u"\u4E2D")},
        {"a", QString::fromUtf16(u"\u4E2D"), "1"},
        {QString::fromUtf16(u"\u4E2D"), "k", "1"},
        // Its Windows-1252 bytes C3 A9 are valid UTF-8 and would read back as "é".
        {"a", "k", QString::fromUtf8("\xC3\x83\xC2\xA9")},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.key.toStdString() + "=" + r.value.toStdString());
        Write(ansi);
        try {
            IniFile(path_).WriteString(r.section, r.key, r.value);
            FAIL() << "written";
        } catch (const IniWriteError& error) {
            // The key is named here even when the section holds the character that does not fit,
            // unlike a malformed section name, which is reported as the section.
            EXPECT_NE(std::string(error.what()).find("key \"" + r.key.toStdString() + "\""),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(Content(), ansi);
    }
}

TEST_F(IniFileTest, AWriteThatChangesNothingLeavesTheFileUntouched) {
    namespace fs = std::filesystem;
    // What counts is the value as read, not the bytes: onlinesignature = "1" with blanks and
    // quotes already reads as 1, so it is not tidied up. The last case has no final line end, and
    // none may be added.
    const std::string cases[] = {
        "[eMule]\r\nOnlineSignature=1\r\n",
        "[EMULE]\nonlinesignature = \"1\"  \n",
        Utf16(u"[eMule]\r\nOnlineSignature=1"),
    };
    for (const std::string& before : cases) {
        SCOPED_TRACE(before);
        Write(before);
        // A day in the past, so that even a rewrite with identical bytes would move the time
        // visibly.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
        fs::last_write_time(path_, old);
        // As the file system keeps it: some keep file times more coarsely than the clock.
        const fs::file_time_type stamped = fs::last_write_time(path_);
        const std::optional<FileStatus> statusBefore = StatusOf(path_);
        ASSERT_TRUE(statusBefore);

        IniFile(path_).WriteString("emule", "OnlineSignature", "1");

        const std::optional<FileStatus> statusAfter = StatusOf(path_);
        ASSERT_TRUE(statusAfter);
        // The inode would change if a new file took the name, and the time below would change on a
        // rewrite in place; together they cover both ways of writing.
        EXPECT_EQ(statusAfter->inode, statusBefore->inode);
        EXPECT_EQ(fs::last_write_time(path_), stamped);
        EXPECT_EQ(Content(), before);
    }
    // Not even a read-only file's mark stops a write that has nothing to do.
    fs::permissions(path_, fs::perms::owner_read);
    EXPECT_NO_THROW(IniFile(path_).WriteString("emule", "OnlineSignature", "1"));
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
}
