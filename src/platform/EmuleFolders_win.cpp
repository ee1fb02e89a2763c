#include "platform/EmuleFolders.h"

#include <QtGlobal>
#include <algorithm>

#include "platform/NativePath.h"

std::vector<std::filesystem::path> EmuleDefaultFolders() {
    // The variables every Windows session sets for these known folders; they follow a profile
    // moved elsewhere, as eMule's own lookup does.
    const struct {
        const char* variable;
        const wchar_t* folder;
    } places[] = {
        {"LOCALAPPDATA", L"eMule"}, {"ProgramData", L"eMule"},  {"ProgramFiles(x86)", L"eMule"},
        {"ProgramFiles", L"eMule"}, {"ProgramW6432", L"eMule"}, {"APPDATA", L"aMule"},
    };
    std::vector<std::filesystem::path> folders;
    for (const auto& place : places) {
        const QString base = qEnvironmentVariable(place.variable);
        if (base.isEmpty()) {
            continue;
        }
        const std::filesystem::path folder = NativePath(base) / place.folder;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}
