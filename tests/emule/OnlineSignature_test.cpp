/*
 * Checks the way from eMule's onlinesig.dat to seven text values. ParseOnlineSignature turns line
 * ends into the field separator, splits the text, and trims and shortens the values; boucle does
 * this for the file in a given directory and throws OnlineSignatureError if it cannot be read. The
 * wording of that error depends on the settings file beside it, so the tests set up a directory
 * and look for phrases in the message.
 */
#include "emule/OnlineSignature.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "emule/TextRoutines.h"

// GoogleTest finds this through the argument's type, so it must stay outside the unnamed namespace
// below; a failed comparison then shows the fields and not raw bytes.
void PrintTo(const OnlineSignatureValues& v, std::ostream* os) {
    *os << '[' << v.Connected << '|' << v.ServerName << '|' << v.ServerIp << '|' << v.ServerPort
        << '|' << v.DownloadSpeed << '|' << v.UploadSpeed << '|' << v.QueueCount << ']';
}

namespace {

const std::filesystem::path kSamples = TOLVANE_SAMPLES_DIR;

using V = OnlineSignatureValues;

TEST(OnlineSignatureTest, FilesSplitIntoTheSevenValues) {
    const V serverA{"1", "Server A", "10.0.0.1", "4661", "12.5", "3.1", "7"};
    struct Case {
        const char* what;
        std::string raw;
        V expected;
    };
    // Values are filled strictly by position. When not connected, the first line is just 0, so the
    // speeds and the queue move up into the name, address and port: "0", "12.5", "3.1", "7".
    // Values after the seventh are dropped. Trimming takes the control bytes 00 and 01 as well as
    // blanks, but not the no-break space C2 A0. The binary case gives its length because its text
    // starts with a zero byte.
    const Case cases[] = {
        {"CR LF", "1|Server A|10.0.0.1|4661\r\n12.5|3.1|7\r\n", serverA},
        {"CR", "1|Server A|10.0.0.1|4661\r12.5|3.1|7\r", serverA},
        {"LF", "1|Server A|10.0.0.1|4661\n12.5|3.1|7\n", serverA},
        {"no final line end", "1|Server A|10.0.0.1|4661\r\n12.5|3.1|7", serverA},
        {"blanks and tabs trimmed", "1| Server A\t|10.0.0.1 |4661\n 12.5|3.1|7", serverA},
        {"two separators in a row",
         "1||10.0.0.1|4661\n12.5|3.1|7",
         {"1", "", "10.0.0.1", "4661", "12.5", "3.1", "7"}},
        {"not connected", "0\n12.5|3.1|7", {"0", "12.5", "3.1", "7", "", "", ""}},
        {"empty", "", {}},
        {"more than seven values", "1|a|b|c\nd|e|f|g|h", {"1", "a", "b", "c", "d", "e", "f"}},
        {"binary", std::string("\0\x01\xFF|\x80", 5), {"\xFF", "\x80", "", "", "", "", ""}},
        {"aMule at shutdown", "0\xC2\xA0.0|0.0|0\n", {"0\xC2\xA0.0", "0.0", "0", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseOnlineSignature(c.raw).Values, c.expected);
    }
    EXPECT_EQ(ParseOnlineSignature("").OnlineSigText, "|");
    // Each line end becomes one bar, CR LF counting as one, and a bar is added at the end: four
    // values, four bars.
    EXPECT_EQ(ParseOnlineSignature("0\r\n1|2\r3").OnlineSigText, "0|1|2|3|");
    EXPECT_FALSE(ParseOnlineSignature("0\n1|2|3").Values.IsConnected());
    EXPECT_TRUE(ParseOnlineSignature(" 1 |x").Values.IsConnected());
}

TEST(OnlineSignatureTest, TextRoutines) {
    EXPECT_EQ(ReplaceAll("a\r\n\r\nb", "\r\n", "|"), "a||b");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "a"), "aa");  // no overlap, no rescan
    EXPECT_EQ(ReplaceAll("AbA", "a", "x"), "AbA");  // case significant
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    // Fields count from 0, and an index past the last one gives an empty text, not an error.
    EXPECT_EQ(ExtractField("a|b", '|', 5), "");
    EXPECT_EQ(ExtractField("a|b", '|', 1), "b");
    EXPECT_EQ(ExtractField("a|b", '|', 0), "a");
    EXPECT_EQ(TextAfterLast("@", "a@b@c.org"), "c.org");
    // Without the separator the result is empty, not the whole text, and so it looks the same as a
    // separator at the very end.
    EXPECT_EQ(TextAfterLast("@", "abc"), "");
    EXPECT_EQ(TextAfterLast("@", "abc@"), "");
    EXPECT_EQ(TextAfter("@", "a@b@c"), "b@c");
    EXPECT_EQ(TextAfter("@", "abc"), "");
}

TEST(OnlineSignatureTest, BoucleReadsTheEmuleDirectory) {
    EXPECT_EQ(boucle(kSamples / "amule").Values, (V{"0", "0.0", "0.0", "0", "", "", ""}));

    QTemporaryDir dir;
    const std::filesystem::path emuleDir = dir.path().toStdString();
    std::ofstream(emuleDir / "onlinesig.dat", std::ios::binary) << "1|S|1.2.3.4|4242\n1.0|2.0|3";
    // The directory works with or without its trailing separator.
    EXPECT_EQ(boucle(dir.path().toStdString() + "/").Values.ServerPort, "4242");
}

TEST(OnlineSignatureTest, MissingFileRaisesAnErrorNamingIt) {
    QTemporaryDir dir;
    const std::filesystem::path emuleDir = dir.path().toStdString();
    std::filesystem::create_directory(emuleDir / "sub");
    // A directory with the signature's name must give the same error as no file, so it is not
    // enough that the name exists.
    std::filesystem::create_directory(emuleDir / "sub" / "onlinesig.dat");
    for (const auto& where : {emuleDir, emuleDir / "sub"}) {
        try {
            boucle(where);
            // Reached only if boucle returns; without it a missing exception would pass unnoticed.
            ADD_FAILURE() << "no error for " << where;
        } catch (const OnlineSignatureError& error) {
            EXPECT_NE(std::string(error.what()).find((where / "onlinesig.dat").string()),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(OnlineSignatureTest, MissingFileSaysHowToGetIt) {
    struct Case {
        const char* settingsFile;  // below the eMule directory
        std::string settings;
        std::string state;  // what the message says of the setting
        const char* named;  // the settings file it names
    };
    // The message follows the setting as it stands in the file: 1 is told as switched on, 0 as
    // still off. The file named has to be the one found, wherever it lies.
    const Case cases[] = {
        {"config/preferences.ini", "[eMule]\r\nOnlineSignature=1\r\n", "se ha activado en ",
         "config/preferences.ini"},
        {"amule.conf", "[eMule]\nOnlineSignature=1\n", "se ha activado en ", "amule.conf"},
        {"preferences.ini", "[eMule]\r\nOnlineSignature=0\r\n", "sigue desactivada en ",
         "preferences.ini"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::filesystem::path emuleDir = dir.path().toStdString();
        std::filesystem::create_directories((emuleDir / c.settingsFile).parent_path());
        std::ofstream(emuleDir / c.settingsFile, std::ios::binary) << c.settings;
        SCOPED_TRACE(c.named);
        try {
            boucle(emuleDir);
            ADD_FAILURE() << "no error";
        } catch (const OnlineSignatureError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find((emuleDir / "onlinesig.dat").string()), std::string::npos)
                << message;
            // The state ends in a blank and the path follows at once, so this checks that the two
            // stand together as one phrase.
            EXPECT_NE(message.find(c.state + (emuleDir / c.named).string()), std::string::npos)
                << message;
            // This advice has to appear whether the setting is on or off, and for aMule's file
            // too.
            for (const char* advice :
                 {"solo leen sus ajustes al arrancar", "escribir todos al cerrarse",
                  "Cierre eMule, deje que pase el pr\xC3\xB3ximo ciclo y vuelva a abrir eMule",
                  "en las opciones de eMule"}) {
                EXPECT_NE(message.find(advice), std::string::npos) << message;
            }
        }
    }
}

// Without a settings file the next cycle cannot switch the signature on either: the message
// says where it looked rather than to wait for a cycle.
TEST(OnlineSignatureTest, MissingFileWithoutSettingsSaysWhereItLooked) {
    QTemporaryDir dir;
    const std::filesystem::path emuleDir = dir.path().toStdString();
    try {
        boucle(emuleDir);
        ADD_FAILURE() << "no error";
    } catch (const OnlineSignatureError& error) {
        const std::string message = error.what();
        for (const std::string& named :
             {(emuleDir / "onlinesig.dat").string(), std::string("config/preferences.ini"),
              std::string("amule.conf"), std::string("en las opciones de eMule")}) {
            EXPECT_NE(message.find(named), std::string::npos) << message;
        }
        EXPECT_EQ(message.find("deje que pase el pr\xC3\xB3ximo ciclo"), std::string::npos)
            << message;
    }
    // Failing to find the files must not create them.
    EXPECT_TRUE(std::filesystem::is_empty(emuleDir));
}

// A value is cut to a sane length (a 70,000-digit speed once reached the report), a UTF-8 name
// at a character's start.
TEST(OnlineSignatureTest, ValuesAreCutToSaneLengths) {
    const std::string digits(70000, '9');
    // The two bytes of the accented letter are the 256th and 257th, and the bound of 256 falls
    // between them, so the cut moves back to 255 and leaves no half character.
    const std::string name = std::string(255, 'a') + "\xC3\xA9" + "tail";  // e-acute across 256
    const V values =
        ParseOnlineSignature("1|" + name + "|" + digits + "|4661\n" + digits + "|1.0|" + digits)
            .Values;
    EXPECT_EQ(values.ServerName, std::string(255, 'a'));
    // The index is the value's position among the seven, from 0: address 2, download speed 4,
    // queue 6.
    EXPECT_EQ(values.ServerIp, std::string(kOnlineSignatureValueBytes[2], '9'));
    EXPECT_EQ(values.DownloadSpeed, std::string(kOnlineSignatureValueBytes[4], '9'));
    EXPECT_EQ(values.QueueCount, std::string(kOnlineSignatureValueBytes[6], '9'));
    // In a code page every byte is a character.
    const std::string ansi = std::string(255, 'a') + "\xE9\xE9";
    // E9 E9 is not valid UTF-8, so the text is taken as a code page and cut at exactly 256 bytes,
    // keeping one E9.
    EXPECT_EQ(ParseOnlineSignature("1|" + ansi + "|x|1").Values.ServerName, ansi.substr(0, 256));
}

}  // namespace
