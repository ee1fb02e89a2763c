#pragma once

#include <QString>
#include <string>
#include <string_view>

// Outside text arrives as bytes in an unknown 8-bit encoding: strict UTF-8 when the bytes are
// valid UTF-8 (aMule, eMule's UTF-8 values, ASCII), otherwise the Windows ANSI code page.
bool IsValidUtf8(std::string_view bytes);
QString DecodeCp1252(std::string_view bytes);
QString DecodeUtf8OrCp1252(std::string_view bytes);

// Strips one leading UTF-8 byte order mark, if present.
std::string_view StripUtf8Bom(std::string_view bytes);

inline std::string ToStdString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
inline QByteArray ToByteArray(std::string_view bytes) {
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
