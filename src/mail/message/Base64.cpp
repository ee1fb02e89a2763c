/*
 * Encodes bytes as "="-padded Base64 without line breaks, appending to a string the caller already
 * holds or returning a new one.
 */
#include "mail/message/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
    // Each started group of three bytes becomes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    const auto byte = [&](std::size_t i) {
        // Where char is signed, a byte from 0x80 up would otherwise sign-extend and overwrite its
        // neighbours' bits.
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    };
    for (; at + 3 <= bytes.size(); at += 3) {
        const unsigned group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 0x3F];
        out += kAlphabet[(group >> 6) & 0x3F];
        out += kAlphabet[group & 0x3F];
    }
    const std::size_t left = bytes.size() - at;
    if (left == 0) {
        return;
    }
    // Missing bytes count as zero bits: a lone "M" (0x4D) makes 0x4D0000, hence "TQ==".
    const unsigned group = byte(at) << 16 | (left == 2 ? byte(at + 1) << 8 : 0u);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    AppendBase64(out, bytes);
    return out;
}
