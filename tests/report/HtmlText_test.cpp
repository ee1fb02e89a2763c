#include "report/HtmlText.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <random>

namespace {

// The text part's rule, code point by code point through Qt's own encoder: control characters
// (tab excepted) become U+FFFD, everything else is UTF-8 as Qt writes it.
std::string Reference(const QString& text) {
    QString clean;
    for (const char32_t c : text.toUcs4()) {
        const bool control = (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c < 0xA0);
        clean += control ? QString(QChar(0xFFFD)) : QString::fromUcs4(&c, 1);
    }
    return clean.toUtf8().toStdString();
}

TEST(PlainUtf8, WritesUtf8WithControlsReplaced) {
    const std::pair<QString, std::string> cases[] = {
        {QString(), ""},
        {QStringLiteral("plain.iso"), "plain.iso"},
        {QString::fromUtf8("a\tb"), "a\tb"},
        {QString::fromUtf8("caf\u00e9 \u20ac"), "caf\xC3\xA9 \xE2\x82\xAC"},
        {QString::fromUtf8("x\x01y\x7F"), "x\xEF\xBF\xBDy\xEF\xBF\xBD"},
        {QString(QChar(0x85)), "\xEF\xBF\xBD"},
        {QString::fromUtf8("\U0001F600!"), "\xF0\x9F\x98\x80!"},
        {QString(QChar(0xFFFE)), "\xEF\xBF\xBE"},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(PlainUtf8(text), utf8) << text.toStdString();
    }
}

// Random text over the code-unit ranges where the encodings differ in length, lone and paired
// surrogates included.
TEST(PlainUtf8, AgreesWithQtsEncoderOnRandomText) {
    std::mt19937 random(20261219);
    const char16_t starts[] = {0x0, 0x20, 0x7F, 0x80, 0xA0, 0x7FF, 0x800, 0xD800, 0xDC00, 0xFFF0};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            const char16_t base = starts[random() % std::size(starts)];
            text += QChar(static_cast<char16_t>(base + random() % 16));
        }
        ASSERT_EQ(PlainUtf8(text), Reference(text)) << "round " << round;
    }
}

}  // namespace
