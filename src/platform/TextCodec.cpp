/*
 * Decodes outside bytes to Unicode, as strict UTF-8 or through a table, and trims byte strings.
 * The functions share no state; the trimming ones return views into the caller's bytes, which must
 * outlive them.
 */
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <array>

bool IsValidUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError() means nothing until this unused
    // string is made.
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), bytes.size()));
    return !decoder.hasError();
}

QString DecodeCp1252(std::string_view bytes) {
    // 0x80..0x9F differ from Latin-1; undefined positions keep their C1 code point.
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString result;
    result.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // 0x93 takes entry 19, U+201C; 0xE9 is outside the range and stays U+00E9.
        result.append(byte >= 0x80 && byte <= 0x9F ? QChar(kHigh[byte - 0x80]) : QChar(byte));
    }
    return result;
}

QString DecodeUtf8OrCp1252(std::string_view bytes) {
    // Decoded once, and kept when it was valid UTF-8: the decoder drops a leading byte order
    // mark as QString::fromUtf8 does.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(QByteArrayView(bytes.data(), bytes.size()));
    // One bad sequence sends the whole text to the fallback.
    if (!decoder.hasError()) {
        return decoded;
    }
    return DecodeCp1252(bytes);
}

std::string_view TrimBlanksAndControls(std::string_view text) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be trimmed without
    // the cast.
    const auto blankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view StripUtf8Bom(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // Input under three bytes gives a shorter substr and compares unequal.
    return bytes.substr(0, 3) == kBom ? bytes.substr(3) : bytes;
}
