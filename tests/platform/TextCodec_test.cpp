/*
 * Feeds DecodeUtf8OrCp1252 a table of byte strings with the text expected for each, and checks
 * IsValidUtf8 on the same bytes. The expected texts beyond ASCII are written as code points, so
 * they do not depend on the encoding of the source.
 */
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Outside bytes are UTF-8 when they are valid UTF-8 and Windows-1252 otherwise, decided for
// the whole value, never character by character.
TEST(TextCodecTest, ValidUtf8IsKeptAndAnythingElseIsWindows1252) {
    struct Case {
        const char* what;
        std::string_view bytes;
        QString expected;
    };
    const Case cases[] = {
        {"empty", "", QString()},
        {"ASCII", "plain.avi", QStringLiteral("plain.avi")},
        {"two-, three- and four-byte sequences", "\xC3\xA9t\xC3\xA9 \xE3\x83\x86 \xF0\x9F\x98\x80",
         QString::fromUcs4(U"\u00e9t\u00e9 \u30C6 \U0001F600")},
        {"a leading byte order mark is dropped", "\xEF\xBB\xBFhola", QStringLiteral("hola")},
        {"a byte order mark further on is a character", "a\xEF\xBB\xBF",
         QString::fromUcs4(U"a\uFEFF")},
        {"a noncharacter is valid UTF-8", "\xEF\xBF\xBE", QString::fromUcs4(U"\uFFFE")},
        {"Windows-1252 bytes", "Caf\xE9 \x80 \x93", QString::fromUcs4(U"Caf\u00e9 \u20AC \u201C")},
        {"an encoded surrogate is no UTF-8", "\xED\xA0\x80",
         QString::fromUcs4(U"\u00ED\u00A0\u20AC")},
        {"a cut sequence makes the whole value Windows-1252", "\xC3\xA9\xC3",
         QString::fromUcs4(U"\u00C3\u00A9\u00C3")},
        {"an overlong form is no UTF-8", "\xC0\xAF", QString::fromUcs4(U"\u00C0\u00AF")},
        {"undefined Windows-1252 positions keep their code point", "\x81\x8D\x9D\xE9",
         QString::fromUcs4(U"\u0081\u008D\u009D\u00E9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeUtf8OrCp1252(c.bytes), c.expected);
        // Ties the two functions together without a column of its own: Qt's decoder puts U+FFFD
        // where bytes are not UTF-8, so the results differ just when Windows-1252 was used. For C0
        // AF the fallback gives U+00C0 U+00AF, which Qt's decoding cannot give.
        EXPECT_EQ(IsValidUtf8(c.bytes),
                  DecodeUtf8OrCp1252(c.bytes) == QString::fromUtf8(c.bytes.data(), c.bytes.size()));
    }
}

}  // namespace
