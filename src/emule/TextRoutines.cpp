/*
 * Searches and cuts byte text passed as views and returns each result as a new string, so no
 * result refers to the caller's buffer. The functions are independent of each other and share no
 * state.
 */
#include "emule/TextRoutines.h"

#include "platform/TextCodec.h"

std::string ReplaceAll(std::string_view Text, std::string_view Pattern,
                       std::string_view Replacement) {
    // An empty pattern would be found at start again and again without moving it, and the loop
    // below would not end.
    if (Pattern.empty()) {
        return std::string(Text);
    }
    std::string result;
    result.reserve(Text.size());
    std::size_t start = 0;
    for (std::size_t found = Text.find(Pattern); found != std::string_view::npos;
         found = Text.find(Pattern, start)) {
        result.append(Text.substr(start, found - start));
        result.append(Replacement);
        start = found + Pattern.size();
    }
    result.append(Text.substr(start));
    return result;
}

std::string ExtractField(std::string_view Text, char Separator, int Index) {
    if (Index < 0) {
        return {};
    }
    std::size_t begin = 0;
    // Each pass steps over one separator: for "a,b,c" and index 2, begin goes from 0 to 2 to 4.
    for (int skipped = 0; skipped < Index; ++skipped) {
        const std::size_t separator = Text.find(Separator, begin);
        if (separator == std::string_view::npos) {
            return {};
        }
        begin = separator + 1;
    }
    // After a separator at the very end, begin equals the text's size; find and substr accept that
    // and the field is empty.
    const std::size_t end = Text.find(Separator, begin);
    const std::string_view field =
        Text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    return std::string(TrimBlanksAndControls(field));
}

std::string TextAfter(std::string_view Separator, std::string_view Text) {
    const std::size_t found = Text.find(Separator);
    if (found == std::string_view::npos) {
        return {};
    }
    return std::string(Text.substr(found + Separator.size()));
}

std::string TextAfterLast(std::string_view Separator, std::string_view Text) {
    const std::size_t found = Text.rfind(Separator);
    if (found == std::string_view::npos) {
        return {};
    }
    return std::string(Text.substr(found + Separator.size()));
}
