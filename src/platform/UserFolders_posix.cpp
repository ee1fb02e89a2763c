/*
 * Joins the program's folder name to the base folder that Qt or the environment gives.
 */
#include "platform/UserFolders.h"

#include <QStandardPaths>
#include <cstdlib>

#include "platform/NativePath.h"

std::filesystem::path UserConfigFolder() {
    return NativePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) /
           "tolvane";
}

// The XDG base directory rule: a relative $XDG_STATE_HOME is ignored.
std::filesystem::path UserStateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty value is not absolute either, so it too falls back to HOME.
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        return std::filesystem::path(state) / "tolvane";
    }
    // Without HOME the path becomes relative to the working directory.
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local" / "state" / "tolvane";
}
