#include "report/HtmlText.h"

#include <QList>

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

bool IsControl(char32_t c) {
    return (c < 0x20 && c != '\t') || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

}  // namespace

std::string HtmlLatin1(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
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
    return out;
}

std::string PlainUtf8(const QString& text) {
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

std::string PercentEncodeEd2kName(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    std::string out;
    out.reserve(static_cast<std::size_t>(utf8.size()));
    for (const char byte : utf8) {
        const auto c = static_cast<unsigned char>(byte);
        if (IsUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            AppendHexByte(out, c);
        }
    }
    return out;
}
