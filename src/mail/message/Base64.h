#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Base64 as RFC 4648 section 4 defines it (with "=" padding), for AUTH and message parts.
void AppendBase64(std::string& out, std::string_view bytes);
std::string EncodeBase64(std::string_view bytes);

// Source bytes per encoded line of a base64 body part: 57 bytes give the 76 characters
// RFC 2045 section 6.8 allows.
inline constexpr std::size_t kBase64BytesPerLine = 57;
