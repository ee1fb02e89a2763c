#include "mail/QuotedPrintable.h"

namespace {

bool NeedsEncoding(unsigned char c, bool atLineEnd) {
    if (c == '=' || c < 0x20 || c > 0x7E) {
        return true;
    }
    // Transports may strip white space at a line end, so there it must be visible.
    return atLineEnd && c == ' ';
}

void AppendEncoded(std::string& out, unsigned char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += '=';
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
}

}  // namespace

std::string NextQuotedPrintableLine(const std::string& source, std::size_t& position,
                                    std::size_t maxLength) {
    std::string out;
    out.reserve(maxLength + 1);
    while (position < source.size()) {
        const auto c = static_cast<unsigned char>(source[position]);
        const bool last = position + 1 == source.size();
        const std::size_t tokenLength = NeedsEncoding(c, last) ? 3 : 1;
        // Unless this byte ends the source line, keep room for the soft break "=".
        const std::size_t room = last ? maxLength : maxLength - 1;
        if (!out.empty() && out.size() + tokenLength > room) {
            break;
        }
        if (tokenLength == 3) {
            AppendEncoded(out, c);
        } else {
            out += static_cast<char>(c);
        }
        ++position;
    }
    if (position < source.size()) {
        out += '=';
    }
    return out;
}
