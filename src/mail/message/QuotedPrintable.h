#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Quoted-printable as RFC 2045 section 6.7 defines it, one source line at a time.
//
// Appends the next encoded line of `source`, starting at `position`, to `out` and moves
// `position` past the bytes it covers. "=", control bytes and bytes above 0x7E become "=XX"; a
// space or tab at the very end of the source line is encoded too. An encoded line is at most
// `maxLength` characters (76 by the RFC): when the source does not fit, the line ends in a
// soft line break "=" and the next call continues. An empty source line gives one empty line.
void AppendQuotedPrintableLine(std::string& out, std::string_view source, std::size_t& position,
                               std::size_t maxLength = 76);

// The room the encoder may write beyond the line's length: each token goes out as a four-byte
// store, so up to three bytes after the last one (and a lone token on a line too short for it).
inline constexpr std::size_t kQuotedPrintableSpare = 3;

// The same into room of at least `maxLength` + kQuotedPrintableSpare bytes at `to`, reading from
// `from` (moved past the bytes covered) to `end`, the source line's end; answers the end of what
// was written.
char* EncodeQuotedPrintableLine(char* to, const char*& from, const char* end,
                                std::size_t maxLength = 76);

// The same line as a string of its own.
std::string NextQuotedPrintableLine(const std::string& source, std::size_t& position,
                                    std::size_t maxLength = 76);
