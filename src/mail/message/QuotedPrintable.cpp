#include "mail/message/QuotedPrintable.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Each byte's encoded form, as written: its one or three characters in the first bytes and its
// width in the fourth. One load gives both, and the form goes out as one four-byte store
// whatever its width; what lies past the width is overwritten by the next token or is spare.
constexpr std::size_t kWidthByte = 3;

constexpr std::array<std::uint32_t, 256> MakeForms() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::array<std::uint32_t, 256> forms{};
    for (int c = 0; c < 256; ++c) {
        std::array<char, 4> form{};
        if (c >= 0x20 && c <= 0x7E && c != '=') {
            form = {static_cast<char>(c), 0, 0, 1};
        } else {
            form = {'=', kDigits[c >> 4], kDigits[c & 0xF], 3};
        }
        forms[static_cast<std::size_t>(c)] = std::bit_cast<std::uint32_t>(form);
    }
    return forms;
}
constexpr std::array<std::uint32_t, 256> kForms = MakeForms();
constexpr std::uint32_t kEncodedSpace =
    std::bit_cast<std::uint32_t>(std::array<char, 4>{'=', '2', '0', 3});

constexpr std::size_t Width(std::uint32_t form) {
    return std::endian::native == std::endian::little ? form >> (8 * kWidthByte) : form & 0xFF;
}

char* Put(char* to, std::uint32_t form) {
    std::memcpy(to, &form, sizeof form);
    return to + Width(form);
}

constexpr std::ptrdiff_t kBlock = 8;
constexpr unsigned kFirstBlock = (1u << kBlock) - 1;

// NonLiteral(from, width) answers which of the `width` bytes at `from` (kBlock or kWide) do not
// stand for themselves (below 0x20, 0x7F, "=", or with the top bit), one bit a byte from the
// lowest; the portable test can only tell a block at a time, and marks all of it.

#if defined(__SSE2__)
// SSE2 is in every amd64 processor, so no dispatch: the test takes sixteen bytes at once, and a
// literal run of them is copied as one.
constexpr std::ptrdiff_t kWide = 16;

// The compares are signed, which puts the bytes with the top bit below 0x20; one added first
// takes 0x7F there too, so one compare covers all of them but "=".
unsigned NonLiteralMask(__m128i bytes) {
    const __m128i next = _mm_add_epi8(bytes, _mm_set1_epi8(1));
    const __m128i special = _mm_or_si128(_mm_cmplt_epi8(next, _mm_set1_epi8(0x21)),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')));
    return static_cast<unsigned>(_mm_movemask_epi8(special));
}

unsigned NonLiteral(const char* from, std::ptrdiff_t width) {
    if (width == kWide) {
        return NonLiteralMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }
    // The upper eight lanes load as zeros, which would read as control bytes.
    return NonLiteralMask(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from))) & kFirstBlock;
}
#else
constexpr std::ptrdiff_t kWide = kBlock;

// Each lane that does not stand for itself gets its top bit, and borrows only ever mark lanes
// above a marked one, so the word is nonzero exactly when one does.
unsigned NonLiteral(const char* from, std::ptrdiff_t) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    const auto zeroLane = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below = (word - 0x20 * kOnes) & ~word & kHigh;
    return ((word & kHigh) | below | zeroLane(word ^ (0x7F * kOnes)) |
            zeroLane(word ^ ('=' * kOnes))) != 0
               ? kFirstBlock
               : 0;
}
#endif

// Needs room for eight escapes.
char* EncodeBlock(char* to, const char* at) {
#pragma GCC unroll 8
    for (std::ptrdiff_t i = 0; i < kBlock; ++i) {
        to = Put(to, kForms[static_cast<unsigned char>(at[i])]);
    }
    return to;
}

}  // namespace

// Every byte but the source line's last must leave room for a soft break "=" after it; the last
// one may use the whole line. A space at the end of the source line is encoded (transports may
// strip white space there); a tab always is. A token longer than the line goes alone on a line
// of its own.
//
// The source goes in blocks of eight bytes: copied whole when all stand for themselves, else each
// byte's form from the table with no branch per byte, as long as even eight escapes would fit.
// Nearly half the blocks of a report's markup hold an "=" or a Latin-1 letter, so a block that
// stops at each one (and the misprediction of its run length) costs more than encoding a mixed
// block throughout. With SSE2 the test takes two blocks at once and a literal pair is copied
// as one; a pair with a mixed block goes on a block at a time, as stepping to its first escape
// or encoding both its blocks in one step measured slower.
// Only near the line's end is each byte checked against the room left.
char* EncodeQuotedPrintableLine(char* to, const char*& from, const char* end,
                                std::size_t maxLength) {
    char* const begin = to;
    // A local copy: stores through `to` could alias the caller's pointer, which would then be
    // written and read back for every byte.
    const char* at = from;
    if (at == end) {
        return to;
    }
    const char* const last = end - 1;
    char* const softBreak = begin + (maxLength - 1);
    bool full = false;
    while (last - at >= kBlock && softBreak - to >= kBlock) {
        unsigned mask = 0;
        if (kWide > kBlock && last - at >= kWide && softBreak - to >= kWide) {
            mask = NonLiteral(at, kWide);
            if (mask == 0) {
                std::memcpy(to, at, kWide);
                to += kWide;
                at += kWide;
                continue;
            }
        } else {
            mask = NonLiteral(at, kBlock);
        }
        if ((mask & kFirstBlock) == 0) {
            std::memcpy(to, at, kBlock);
            to += kBlock;
            at += kBlock;
        } else if (softBreak - to >= 3 * kBlock) {
            to = EncodeBlock(to, at);
            at += kBlock;
        } else {
            // The line may end within this block; a literal block after it may still fit.
            for (const char* const stop = at + kBlock; at < stop; ++at) {
                const std::uint32_t form = kForms[static_cast<unsigned char>(*at)];
                if (to + Width(form) > softBreak) {
                    full = true;
                    break;
                }
                to = Put(to, form);
            }
            if (full) {
                break;
            }
        }
    }
    for (; !full && at < last; ++at) {
        const std::uint32_t form = kForms[static_cast<unsigned char>(*at)];
        if (to + Width(form) > softBreak && to != begin) {
            break;
        }
        to = Put(to, form);
    }
    if (at == last) {
        const auto c = static_cast<unsigned char>(*at);
        const std::uint32_t form = c == ' ' ? kEncodedSpace : kForms[c];
        if (to == begin || to + Width(form) <= begin + maxLength) {
            to = Put(to, form);
            ++at;
        }
    }
    if (at < end) {
        *to++ = '=';
    }
    from = at;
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
