#include "mail/message/QuotedPrintable.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// Whether eight bytes all stand for themselves (0x20..0x7E, no "="), word-wide: a byte below
// 0x20, 0x7F, "=" or one with the top bit shows as a set top bit of its lane.
bool AllLiteral(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto zeroLane = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHigh;
    return ((word & kHigh) | below | zeroLane(word ^ (0x7F * kOnes)) |
            zeroLane(word ^ ('=' * kOnes))) == 0;
}

}  // namespace

// Byte by byte into room made once: every byte but the source line's last must leave room for
// a soft break "=" after it; the last one may use the whole line. A space at the end of the
// source line is encoded (transports may strip white space there); a tab always is. A token
// longer than the line goes alone on a line of its own.
void AppendQuotedPrintableLine(std::string& out, const std::string& source, std::size_t& position,
                               std::size_t maxLength) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t start = out.size();
    out.resize(start + maxLength + 4);
    char* const begin = out.data() + start;
    char* to = begin;
    const char* from = source.data() + position;
    const char* const end = source.data() + source.size();
    const std::size_t softRoom = maxLength - 1;
    while (from < end) {
        // Eight literal bytes at once, none of them the last and all with room to spare.
        if (end - from > 8 && static_cast<std::size_t>(to - begin) + 8 <= softRoom) {
            std::uint64_t word;
            std::memcpy(&word, from, sizeof word);
            if (AllLiteral(word)) {
                std::memcpy(to, from, sizeof word);
                to += sizeof word;
                from += sizeof word;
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
            *to++ = '=';
            *to++ = kDigits[c >> 4];
            *to++ = kDigits[c & 0xF];
        }
        ++from;
    }
    if (from < end) {
        *to++ = '=';
    }
    out.resize(start + static_cast<std::size_t>(to - begin));
    position = static_cast<std::size_t>(from - source.data());
}

std::string NextQuotedPrintableLine(const std::string& source, std::size_t& position,
                                    std::size_t maxLength) {
    std::string out;
    out.reserve(maxLength + 1);
    AppendQuotedPrintableLine(out, source, position, maxLength);
    return out;
}
