// The quoted-printable encoder: every encoded line keeps the rules of RFC 2045 6.7, and the
// lines decode back to exactly the source line.

#include "FuzzSupport.h"
#include "mail/message/QuotedPrintable.h"

#include <optional>
#include <vector>

namespace {

// Encodes the input line by line, checks the form of each line, and decodes them all by hand to
// compare with the source. The encoder moves a shared position through the source, and the loop
// ends when it reaches the end.
constexpr std::size_t kMaxLine = 76;

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;  // RFC 2045: encoders write upper-case digits
}

// The 76 characters include the "=" of a soft line break.
void CheckLine(const std::string& line) {
    fuzz::Check(line.size() <= kMaxLine, "no encoded line over 76 characters", line);
    for (const char c : line) {
        fuzz::Check((c >= '!' && c <= '~') || c == ' ' || c == '\t', "only printable ASCII", line);
    }
    fuzz::Check(line.empty() || (line.back() != ' ' && line.back() != '\t'),
                "no blank at a line end", line);
}

// Undoes the encoding: soft line breaks joined, "=XX" turned back into its byte.
std::string DecodeByHand(const std::vector<std::string>& lines) {
    std::string decoded;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string line = lines[n];
        const bool last = n + 1 == lines.size();
        if (!last) {
            fuzz::Check(!line.empty() && line.back() == '=', "a continued line ends with '='",
                        line);
            // Removed before decoding, or it would be taken for the start of an "=XX".
            line.pop_back();
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                decoded += line[i];
                continue;
            }
            // Digits past the end count as missing, so a cut escape fails the check below before
            // either is used. "=3D" gives 3 * 16 + 13 = 61, which is "=" itself.
            const auto high = i + 1 < line.size() ? HexDigit(line[i + 1]) : std::nullopt;
            const auto low = i + 2 < line.size() ? HexDigit(line[i + 2]) : std::nullopt;
            fuzz::Check(high && low, "'=' starts two upper-case hex digits", line);
            decoded += static_cast<char>(*high * 16 + *low);
            i += 2;
        }
    }
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source = fuzz::Text(data, size);
    std::vector<std::string> lines;
    std::size_t position = 0;
    // Runs at least once, so an empty source also yields a line, the one case where the position
    // may stand still.
    do {
        const std::size_t before = position;
        lines.push_back(NextQuotedPrintableLine(source, position, kMaxLine));
        CheckLine(lines.back());
        fuzz::Check(position > before || source.empty(), "every line moves on");
        fuzz::Check(position <= source.size(), "position within the source");
    } while (position < source.size());
    fuzz::Check(DecodeByHand(lines) == source, "the lines decode back to the source");
    return 0;
}
