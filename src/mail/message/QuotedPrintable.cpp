#include "mail/message/QuotedPrintable.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <array>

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

// Transports may strip white space at a line end, so there it must be visible.
bool IsLiteralAt(const std::string& source, std::size_t at) {
    const auto c = static_cast<unsigned char>(source[at]);
    return kLiteral[c] && !(c == ' ' && at + 1 == source.size());
}

void AppendEncoded(std::string& out, unsigned char c) {
    out += '=';
    AppendHexByte(out, c);
}

}  // namespace

// Every byte but the source line's last must leave room for a soft break "=" after it; the
// last one may use the whole line. Runs of literal bytes are copied in one go. The line is
// measured from where it starts in `out`, so it can be written straight into a larger buffer.
void AppendQuotedPrintableLine(std::string& out, const std::string& source, std::size_t& position,
                               std::size_t maxLength) {
    const std::size_t end = source.size();
    const std::size_t lineStart = out.size();
    const auto length = [&] { return out.size() - lineStart; };
    while (position < end) {
        const bool last = position + 1 == end;
        const std::size_t room = last ? maxLength : maxLength - 1;
        if (!IsLiteralAt(source, position)) {
            if (length() != 0 && length() + 3 > room) {
                break;
            }
            AppendEncoded(out, static_cast<unsigned char>(source[position]));
            ++position;
            continue;
        }
        if (last) {
            if (length() != 0 && length() + 1 > room) {
                break;
            }
            out += source[position++];
            continue;
        }
        const std::size_t space = length() < room ? room - length() : 0;
        // Only as far as this line can take: a long literal run is not scanned again for
        // every line it spans.
        const std::size_t scanEnd = std::min(end - 1, position + std::max<std::size_t>(space, 1));
        std::size_t runEnd = position + 1;
        while (runEnd < scanEnd && IsLiteralAt(source, runEnd)) {
            ++runEnd;
        }
        // [position, runEnd) are literal bytes, none of them the line's last.
        const std::size_t take =
            std::max<std::size_t>(std::min(runEnd - position, space), length() == 0 ? 1 : 0);
        if (take == 0) {
            break;
        }
        out.append(source, position, take);
        position += take;
        if (position < runEnd) {
            break;
        }
    }
    if (position < end) {
        out += '=';
    }
}

std::string NextQuotedPrintableLine(const std::string& source, std::size_t& position,
                                    std::size_t maxLength) {
    std::string out;
    out.reserve(maxLength + 1);
    AppendQuotedPrintableLine(out, source, position, maxLength);
    return out;
}
