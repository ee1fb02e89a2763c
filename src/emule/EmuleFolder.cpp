/*
 * Recognises an eMule directory by the signature or settings files in it and picks the first such
 * directory from a list, so the order of the list is the order of preference.
 */
#include "emule/EmuleFolder.h"

#include <system_error>

#include "platform/EmuleFolders.h"

bool HoldsEmuleFiles(const std::filesystem::path& folder) {
    for (const std::filesystem::path& file :
         {std::filesystem::path("onlinesig.dat"),
          std::filesystem::path("config") / "preferences.ini",
          std::filesystem::path("preferences.ini"), std::filesystem::path("amule.conf")}) {
        std::error_code error;
        // The error_code overload answers false for a missing or unreachable place instead of
        // throwing, so the search goes on.
        if (std::filesystem::is_regular_file(folder / file, error)) {
            return true;
        }
    }
    return false;
}

std::optional<std::filesystem::path> FirstEmuleFolder(
    const std::vector<std::filesystem::path>& places) {
    for (const std::filesystem::path& place : places) {
        if (HoldsEmuleFiles(place)) {
            return place;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> ProposedEmuleFolder() {
    return FirstEmuleFolder(EmuleDefaultFolders());
}
