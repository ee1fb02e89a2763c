#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "mail/message/QuotedPrintable.h"

namespace {

using Lines = std::vector<std::string>;

// RFC 2045 6.7 one byte at a time, as plainly as it reads: a byte goes on the line when its
// token fits, leaving room for the soft break unless it is the source line's last; a token
// that fits no line goes alone on one.
Lines Reference(const std::string& source, std::size_t maxLength) {
    Lines wire;
    std::size_t position = 0;
    do {
        std::string out;
        while (position < source.size()) {
            const auto c = static_cast<unsigned char>(source[position]);
            const bool last = position + 1 == source.size();
            std::string token(1, static_cast<char>(c));
            if (c == '=' || c < 0x20 || c > 0x7E || (last && c == ' ')) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "=%02X", c);
                token = hex;
            }
            if (!out.empty() && out.size() + token.size() > (last ? maxLength : maxLength - 1)) {
                break;
            }
            out += token;
            ++position;
        }
        wire.push_back(position < source.size() ? out + "=" : out);
    } while (position < source.size());
    return wire;
}

constexpr char kGuard = '\xA5';

// Through the encoder the data window uses, each line into exactly the room the caller makes
// (maxLength + kQuotedPrintableSpare) with guard bytes after it, which must survive.
Lines Encode(const std::string& source, std::size_t maxLength) {
    Lines wire;
    const char* from = source.data();
    const char* const end = from + source.size();
    const std::size_t room = maxLength + kQuotedPrintableSpare;
    do {
        const char* const before = from;
        std::string buffer(room + 16, kGuard);
        char* const to = EncodeQuotedPrintableLine(buffer.data(), from, end, maxLength);
        EXPECT_EQ(buffer.substr(room), std::string(16, kGuard)) << "written past the room";
        EXPECT_LE(to, buffer.data() + room);
        if (from == before && from != end) {
            ADD_FAILURE() << "no progress";
            break;
        }
        wire.emplace_back(buffer.data(), static_cast<std::size_t>(to - buffer.data()));
    } while (from < end);
    return wire;
}

// The same through the string interface, which must agree with the pointer one.
Lines EncodeByString(const std::string& source, std::size_t maxLength) {
    Lines wire;
    std::size_t position = 0;
    do {
        wire.push_back(NextQuotedPrintableLine(source, position, maxLength));
    } while (position < source.size());
    return wire;
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The lines where a faster encoder goes wrong: tokens ending exactly at the soft-break column
// or one past it, blanks and "=" at the source line's end, runs long enough for block copies
// to straddle the line's end, and every byte value.
TEST(QuotedPrintable, TrickyLinesMatchTheByteByByteRule) {
    const std::string a = "a";
    std::string everyByte;
    for (int c = 0; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    const std::string cases[] = {
        "",
        " ",
        "\t",
        "=",
        "a ",
        "a\t",
        "a=",
        "  ",
        std::string(1, '\0'),
        "\x7F",
        "\xFF",
        std::string(74, 'a'),
        std::string(75, 'a'),
        std::string(76, 'a'),
        std::string(77, 'a'),
        std::string(151, 'a'),
        std::string(152, 'a'),
        std::string(153, 'a'),
        std::string(75, 'a') + " ",
        std::string(74, 'a') + " ",
        std::string(75, 'a') + "\t",
        std::string(73, 'a') + "=",
        std::string(72, 'a') + "=",
        std::string(74, 'a') + "=",
        std::string(72, 'a') + "=b",
        std::string(73, 'a') + "=b",
        std::string(71, 'a') + "=bc",
        std::string(72, 'a') + "\xE9" + std::string(40, 'b'),
        std::string(73, 'a') + "\x7F" + std::string(40, 'b'),
        std::string(15, 'a') + "=" + std::string(60, 'b'),
        std::string(60, 'a') + "=" + std::string(15, 'b') + "=" + std::string(30, 'c'),
        std::string(76, ' '),
        std::string(77, ' '),
        std::string(100, '='),
        std::string(100, '\xFF'),
        std::string(100, '\t'),
        std::string(100, '\0'),
        Repeat("<td align=\"center\">", 12),
        Repeat("a=", 60),
        Repeat("ab=", 60),
        Repeat("abc\xC3\xA9", 40),
        Repeat(a + std::string(16, 'x') + "=", 10),
        everyByte,
        everyByte + " ",
    };
    for (const std::size_t maxLength : {std::size_t{76}, std::size_t{4}, std::size_t{17}}) {
        for (const std::string& source : cases) {
            const Lines expected = Reference(source, maxLength);
            EXPECT_EQ(Encode(source, maxLength), expected)
                << "length " << source.size() << " max " << maxLength;
            EXPECT_EQ(EncodeByString(source, maxLength), expected)
                << "length " << source.size() << " max " << maxLength;
        }
    }
}

// A byte to encode alone among literals, at every offset of every block and every column of a
// line and the next, and lines of every length modulo sixteen: the block tests must see it
// wherever it sits, and a run copied whole must stop exactly where it no longer fits. The values
// are those at each edge of the literal range, where a signed or unsigned compare is one off.
TEST(QuotedPrintable, ALoneEscapeAnywhereInALiteralRunMatchesTheByteByByteRule) {
    for (const char escaped : {'\0', '\x1F', '=', '\x7F', '\x80', '\xFF'}) {
        for (std::size_t at = 0; at < 160; ++at) {
            std::string source(170, 'a');
            source[at] = escaped;
            // Line ends at every residue of a pair of blocks, 76 among them.
            for (std::size_t maxLength = 61; maxLength <= 76; ++maxLength) {
                const Lines expected = Reference(source, maxLength);
                ASSERT_EQ(Encode(source, maxLength), expected)
                    << "byte " << int{static_cast<unsigned char>(escaped)} << " at " << at
                    << " max " << maxLength;
            }
        }
    }
}

// Random lines of the report's kind (markup with "=" every few bytes, UTF-8, blanks, controls)
// and of every length around the line width, from a fixed seed.
TEST(QuotedPrintable, RandomLinesMatchTheByteByByteRule) {
    std::mt19937 random(20261219);
    const std::string alphabets[] = {
        "<tr bgcolor=\"#FFFFFF\"><td><div align=\"center\"><a href=\"ed2k://|file|",
        std::string("abcdefghij KLMNOP 0123456789 .,;:-") + "\xC3\xA9\xE2\x82\xAC",
        std::string("aZ09 .<>\"=\t\x01\x7F\xE9\xFF") + std::string(1, '\0'),
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=",
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string& alphabet = alphabets[random() % std::size(alphabets)];
        std::string source(random() % 320, ' ');
        for (char& c : source) {
            c = alphabet[random() % alphabet.size()];
        }
        if (random() % 4 == 0) {
            source += random() % 2 == 0 ? ' ' : '\t';
        }
        const std::size_t maxLength = round % 4 == 0 ? 2 + random() % 40 : 76;
        const Lines expected = Reference(source, maxLength);
        ASSERT_EQ(Encode(source, maxLength), expected) << "round " << round;
        ASSERT_EQ(EncodeByString(source, maxLength), expected) << "round " << round;
    }
}

}  // namespace

TEST(QuotedPrintable, EncodesByRfc2045) {
    struct Case {
        std::string source;
        Lines wire;
    };
    const Case cases[] = {
        {"", {""}},
        {" ", {"=20"}},
        {"ends in blanks  ", {"ends in blanks =20"}},
        {"tab\tinside\t", {"tab=09inside=09"}},
        {"<a href=\"x\">", {"<a href=3D\"x\">"}},
        {"estad\xEDstica ~\x7F\x01", {"estad=EDstica ~=7F=01"}},
        {"<br>", {"<br>"}},
        {std::string(76, 'a'), {std::string(76, 'a')}},
        {std::string(77, 'a'), {std::string(75, 'a') + "=", "aa"}},
        {std::string(74, 'a') + "\xE9", {std::string(74, 'a') + "=", "=E9"}},
        {std::string(73, 'a') + "\xE9", {std::string(73, 'a') + "=E9"}},
    };
    for (const Case& c : cases) {
        Lines wire;
        std::size_t position = 0;
        do {
            wire.push_back(NextQuotedPrintableLine(c.source, position));
        } while (position < c.source.size());
        EXPECT_EQ(wire, c.wire) << c.source;
    }
}

TEST(QuotedPrintable, AgreesWithTheByteByByteRuleOnRandomLines) {
    std::mt19937 random(20261215);
    const std::string alphabet =
        std::string("aZ09 .<>\"=\t\x01\x7F\xE9\xFF") + std::string(20, 'x');
    for (int round = 0; round < 3000; ++round) {
        std::string source(random() % 200, ' ');
        for (char& c : source) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::size_t maxLength = round % 3 == 0 ? 4 + random() % 10 : 76;
        Lines wire;
        std::size_t position = 0;
        do {
            wire.push_back(NextQuotedPrintableLine(source, position, maxLength));
        } while (position < source.size());
        ASSERT_EQ(wire, Reference(source, maxLength)) << "round " << round;
    }
}
