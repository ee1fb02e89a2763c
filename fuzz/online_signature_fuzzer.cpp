// The online signature split, against a plain split of the raw bytes.

#include "FuzzSupport.h"
#include "emule/OnlineSignature.h"

#include <algorithm>
#include <array>

namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, pass
// for a control character and be trimmed away.
bool BlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && BlankOrControl(text.back())) {
        text.pop_back();
    }
    std::size_t start = 0;
    while (start < text.size() && BlankOrControl(text[start])) {
        ++start;
    }
    return text.substr(start);
}

// The values are the first seven fields between "|" and line ends (CR LF, CR or LF), trimmed.
std::array<std::string, 7> SplitByHand(const std::string& raw) {
    std::array<std::string, 7> fields{};
    std::size_t index = 0;
    std::string current;
    for (std::size_t i = 0; i < raw.size() && index < fields.size(); ++i) {
        const char c = raw[i];
        if (c == '|' || c == '\r' || c == '\n') {
            // CR LF is one line end, so its LF is skipped here. Without that, "a\r\nb" would split
            // into "a", "" and "b", and every later field would move by one.
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            fields[index++] = Trimmed(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last field has no separator behind it and is stored here. Once seven fields are filled,
    // index is 7, and writing would run past the array.
    if (index < fields.size()) {
        fields[index] = Trimmed(current);
    }
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxOnlineSignatureBytes) {
        return 0;
    }
    const std::string raw = fuzz::Text(data, size);
    const OnlineSignatureReading reading = ParseOnlineSignature(raw);
    const auto values = reading.Values.AsArray();
    const auto reference = SplitByHand(raw);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t bound = kOnlineSignatureValueBytes[i];
        fuzz::Check(reference[i].starts_with(values[i]), "each value starts the reference's",
                    values[i]);
        // A value may end up to three bytes before its bound, as a cut must not split a UTF-8
        // character of up to four bytes. With a bound of 10 and a reference of 20 bytes, sizes 7
        // to 10 pass and 6 fails.
        fuzz::Check(values[i].size() == std::min(reference[i].size(), bound) ||
                        (values[i].size() + 3 >= bound && values[i].size() < bound),
                    "each value whole, or cut at its bound (a UTF-8 character's start)", values[i]);
    }
    fuzz::Check(reading.OnlineSigText.find_first_of("\r\n") == std::string::npos,
                "no line end in the signature text");
    // The empty test comes first because back() on an empty string is undefined.
    fuzz::Check(!reading.OnlineSigText.empty() && reading.OnlineSigText.back() == '|',
                "the signature text ends with a separator");
    return 0;
}
