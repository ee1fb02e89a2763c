#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/NativePath.h"

// Outside text arrives as bytes in an unknown 8-bit encoding: strict UTF-8 when the bytes are
// valid UTF-8 (aMule, eMule's UTF-8 values, ASCII), otherwise the Windows ANSI code page.
bool IsValidUtf8(std::string_view bytes);
QString DecodeCp1252(std::string_view bytes);
QString DecodeUtf8OrCp1252(std::string_view bytes);

// Strips one leading UTF-8 byte order mark, if present.
std::string_view StripUtf8Bom(std::string_view bytes);

// Text in our Latin-1 byte strings as Unicode.
inline QString FromLatin1Bytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string ToStdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Removes bytes 0 to 32 (blanks and control characters) at both ends.
std::string_view TrimBlanksAndControls(std::string_view text);

// Appends a byte as two upper-case hexadecimal digits.
inline void AppendHexByte(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}
