#include "report/HtmlText.h"

#include <QList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/TextCodec.h"

namespace {

void AppendReference(std::string& out, char32_t codePoint) {
    out += "&#";
    out += std::to_string(static_cast<std::uint32_t>(codePoint));
    out += ';';
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Noncharacters (U+FDD0..U+FDEF and the last two of every plane) make an HTML page
// non-conforming even as character references.
bool IsNoncharacter(char32_t c) {
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

constexpr bool IsControl(char32_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// The Latin-1 characters that go into the page as they are: nearly every one of a name.
constexpr std::array<bool, 256> kLiteralLatin1 = [] {
    std::array<bool, 256> literal{};
    for (char32_t c = 0; c < 256; ++c) {
        literal[c] = !IsControl(c) && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
    }
    return literal;
}();

constexpr std::array<bool, 128> kUnreservedAscii = [] {
    std::array<bool, 128> unreserved{};
    for (char32_t c = 0; c < 128; ++c) {
        unreserved[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    }
    return unreserved;
}();

}  // namespace

namespace {

// Code point by code point, for text with surrogates (pairs and lone ones alike).
void AppendHtmlLatin1Slow(std::string& out, const QString& text) {
    for (const char32_t c : text.toUcs4()) {  // whole code points: no lone surrogates
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                out += "&quot;";
                continue;
            case '\'':
                out += "&#39;";
                continue;
            default:
                break;
        }
        if (IsControl(c) || IsNoncharacter(c)) {
            AppendReference(out, 0xFFFD);
        } else if (c > 0xFF) {
            AppendReference(out, c);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

}  // namespace

void AppendHtmlLatin1(std::string& out, QStringView text) {
    // Until a surrogate shows, every unit is a whole code point of the basic plane, written as
    // at most eight bytes ("&#65533;"): the room is made once and filled through a pointer.
    // Text with a surrogate is written again code point by code point.
    const std::size_t start = out.size();
    out.resize(start + 8 * static_cast<std::size_t>(text.size()));
    char* to = out.data() + start;
    auto put = [&to](std::string_view bytes) {
        std::memcpy(to, bytes.data(), bytes.size());
        to += bytes.size();
    };
    auto reference = [&](char32_t c) {
        const auto [end, error] = std::to_chars(to + 2, to + 8, static_cast<std::uint32_t>(c));
        to[0] = '&';
        to[1] = '#';
        *end = ';';
        to = end + 1;
    };
    for (const QChar unit : text) {
        const char32_t c = unit.unicode();
        if (c < 0x100 && kLiteralLatin1[c]) {
            *to++ = static_cast<char>(c);
            continue;
        }
        if (unit.isSurrogate()) {
            out.resize(start);
            AppendHtmlLatin1Slow(out, text.toString());
            return;
        }
        switch (c) {
            case '&':
                put("&amp;");
                continue;
            case '<':
                put("&lt;");
                continue;
            case '>':
                put("&gt;");
                continue;
            case '"':
                put("&quot;");
                continue;
            case '\'':
                put("&#39;");
                continue;
            default:
                break;
        }
        if (IsControl(c) || IsNoncharacter(c)) {
            reference(0xFFFD);
        } else if (c > 0xFF) {
            reference(c);
        } else {
            *to++ = static_cast<char>(c);
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

void AppendHtmlLatin1Bytes(std::string& out, std::string_view latin1) {
    // A file hash is hexadecimal text: nothing in it needs writing otherwise.
    if (std::all_of(latin1.begin(), latin1.end(),
                    [](char c) { return kLiteralLatin1[static_cast<unsigned char>(c)]; })) {
        out += latin1;
        return;
    }
    AppendHtmlLatin1(out, FromLatin1Bytes(latin1));
}

std::string HtmlLatin1(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    AppendHtmlLatin1(out, text);
    return out;
}

namespace {

std::string PlainUtf8Slow(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (IsControl(c)) {
            clean.append(QChar(0xFFFD));
        } else {
            clean.append(QString::fromUcs4(&c, 1));
        }
    }
    return clean.toUtf8().toStdString();
}

}  // namespace

// Without surrogates every unit is a code point, written as UTF-8 here rather than through a
// text object per character (a report holds 10,000 names), into room made once; a surrogate,
// rare, sends the whole text the slow way.
void AppendPlainUtf8(std::string& out, QStringView text) {
    const std::size_t start = out.size();
    out.resize(start + 3 * static_cast<std::size_t>(text.size()));
    char* to = out.data() + start;
    for (const QChar unit : text) {
        char32_t c = unit.unicode();
        if (c >= 0x20 && c < 0x7F) {
            *to++ = static_cast<char>(c);
            continue;
        }
        if (unit.isSurrogate()) {
            out.resize(start);
            out += PlainUtf8Slow(text.toString());
            return;
        }
        if (IsControl(c)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *to++ = static_cast<char>(0xC0 | (c >> 6));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *to++ = static_cast<char>(0xE0 | (c >> 12));
            *to++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *to++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

std::string PlainUtf8(const QString& text) {
    std::string out;
    AppendPlainUtf8(out, text);
    return out;
}

namespace {

void AppendPercentEncodedByte(std::string& out, unsigned char c) {
    if (IsUnreserved(c)) {
        out.push_back(static_cast<char>(c));
    } else {
        out.push_back('%');
        AppendHexByte(out, c);
    }
}

}  // namespace

void AppendPercentEncodedEd2kName(std::string& out, QStringView name) {
    // At most three UTF-8 bytes per unit, each at most three characters; a name with a
    // surrogate is written again from its UTF-8 form.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t start = out.size();
    out.resize(start + 9 * static_cast<std::size_t>(name.size()));
    char* to = out.data() + start;
    auto put = [&to](unsigned char c) {
        if (IsUnreserved(c)) {
            *to++ = static_cast<char>(c);
        } else {
            to[0] = '%';
            to[1] = kDigits[c >> 4];
            to[2] = kDigits[c & 0x0F];
            to += 3;
        }
    };
    for (const QChar unit : name) {
        const char16_t c = unit.unicode();
        if (c < 0x80 && kUnreservedAscii[c]) {
            *to++ = static_cast<char>(c);
        } else if (c < 0x80) {
            put(static_cast<unsigned char>(c));
        } else if (unit.isSurrogate()) {
            out.resize(start);
            // Pairs and lone surrogates as the UTF-8 encoder writes them.
            for (const char byte : name.toUtf8()) {
                AppendPercentEncodedByte(out, static_cast<unsigned char>(byte));
            }
            return;
        } else if (c < 0x800) {
            put(static_cast<unsigned char>(0xC0 | (c >> 6)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        } else {
            put(static_cast<unsigned char>(0xE0 | (c >> 12)));
            put(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
            put(static_cast<unsigned char>(0x80 | (c & 0x3F)));
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}
