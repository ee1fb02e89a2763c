#include "mail/message/QuotedPrintable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes that stand for themselves anywhere on a line; a space does so except at its end.
constexpr std::array<bool, 256> MakeLiteralTable() {
    std::array<bool, 256> literal{};
    for (int c = 0x20; c <= 0x7E; ++c) {
        literal[static_cast<std::size_t>(c)] = c != '=';
    }
    return literal;
}
constexpr std::array<bool, 256> kLiteral = MakeLiteralTable();

// The lanes of eight bytes that do not stand for themselves (below 0x20, 0x7F, "=", or with
// the top bit), each shown by the top bit of its lane. The lowest lane shown is exact: the
// borrows that may mark a lane wrongly only run upwards from a lane rightly marked.
std::uint64_t NonLiteralLanes(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto zeroLane = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHigh;
    return (word & kHigh) | below | zeroLane(word ^ (0x7F * kOnes)) |
           zeroLane(word ^ ('=' * kOnes));
}

char* PutEscaped(char* to, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    *to++ = '=';
    *to++ = kDigits[c >> 4];
    *to++ = kDigits[c & 0xF];
    return to;
}

}  // namespace

// Byte by byte into room made once: every byte but the source line's last must leave room for
// a soft break "=" after it; the last one may use the whole line. A space at the end of the
// source line is encoded (transports may strip white space there); a tab always is. A token
// longer than the line goes alone on a line of its own.
//
// Literal runs are copied a block at a time first: sixteen bytes where the processor compares
// them at once, eight otherwise. A block is copied whole even when only its first bytes are
// literal (the room is there), and the line advances to its first byte to encode.
char* EncodeQuotedPrintableLine(char* to, const char*& from, const char* end,
                                std::size_t maxLength) {
    char* const begin = to;
    const std::size_t softRoom = maxLength - 1;
    while (from < end) {
#if defined(__SSE2__)
        // None of the block's bytes is the source line's last, so a literal one needs one
        // place before the soft break and one to encode three. Signed, bytes above 0x7F
        // compare below 0x20 with the control bytes.
        if (end - from > 16 && static_cast<std::size_t>(to - begin) < softRoom) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            const __m128i special =
                _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                             _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)),
                                          _mm_cmpeq_epi8(block, _mm_set1_epi8('='))));
            const auto lanes = static_cast<unsigned>(_mm_movemask_epi8(special)) | 0x10000u;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
            const std::size_t room = softRoom - static_cast<std::size_t>(to - begin);
            const std::size_t literal =
                std::min(static_cast<std::size_t>(std::countr_zero(lanes)), room);
            to += literal;
            from += literal;
            if (literal == 16) {
                continue;
            }
            if (literal == room) {
                break;  // the line is full
            }
            const auto c = static_cast<unsigned char>(*from);
            if (to != begin && static_cast<std::size_t>(to - begin) + 3 > softRoom) {
                break;
            }
            to = PutEscaped(to, c);
            ++from;
            continue;
        }
#endif
        // Up to eight literal bytes at once, none of them the last and all with room to spare.
        if (end - from > 8 && static_cast<std::size_t>(to - begin) + 8 <= softRoom) {
            std::uint64_t word;
            std::memcpy(&word, from, sizeof word);
            const std::uint64_t lanes = NonLiteralLanes(word);
            // The lowest lane is the first byte only where the word is read little-endian.
            const bool lowFirst = std::endian::native == std::endian::little;
            const std::size_t literal =
                lanes == 0 ? sizeof word
                           : (lowFirst ? static_cast<std::size_t>(std::countr_zero(lanes)) / 8 : 0);
            std::memcpy(to, from, sizeof word);
            to += literal;
            from += literal;
            if (literal != 0) {
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(*from);
        const bool last = from + 1 == end;
        const bool literal = kLiteral[c] && !(last && c == ' ');
        const auto length = static_cast<std::size_t>(to - begin);
        if (length != 0 && length + (literal ? 1 : 3) > (last ? maxLength : softRoom)) {
            break;
        }
        if (literal) {
            *to++ = static_cast<char>(c);
        } else {
            to = PutEscaped(to, c);
        }
        ++from;
    }
    if (from < end) {
        *to++ = '=';
    }
    return to;
}

void AppendQuotedPrintableLine(std::string& out, std::string_view source, std::size_t& position,
                               std::size_t maxLength) {
    const std::size_t start = out.size();
    out.resize(start + maxLength + kQuotedPrintableSpare);
    const char* from = source.data() + position;
    char* const to = EncodeQuotedPrintableLine(out.data() + start, from,
                                               source.data() + source.size(), maxLength);
    out.resize(static_cast<std::size_t>(to - out.data()));
    position = static_cast<std::size_t>(from - source.data());
}

std::string NextQuotedPrintableLine(const std::string& source, std::size_t& position,
                                    std::size_t maxLength) {
    std::string out;
    out.reserve(maxLength + 1);
    AppendQuotedPrintableLine(out, source, position, maxLength);
    return out;
}
