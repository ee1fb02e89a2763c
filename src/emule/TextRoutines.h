#pragma once

#include <string>
#include <string_view>

// Small byte-text helpers shared by the online-signature reader and the mail dispatch.

// Every occurrence of pattern (case significant), scanned left to right without overlap; the
// replacement is not scanned again. An empty pattern leaves the text as it is.
std::string ReplaceAll(std::string_view Text, std::string_view Pattern,
                       std::string_view Replacement);

// Field index (from 0) of text split at separator, with characters of code 0 to 32 removed
// at both ends; empty when the text has fewer fields.
std::string ExtractField(std::string_view Text, char Separator, int Index);

// The rest of text after the first occurrence of separator; empty when it does not occur.
std::string TextAfter(std::string_view Separator, std::string_view Text);

// The rest of text after the last occurrence of separator; empty when it does not occur.
std::string TextAfterLast(std::string_view Separator, std::string_view Text);
