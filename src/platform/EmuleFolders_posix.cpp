/*
 * Names no folder, so a loop over the result does nothing.
 */
#include "platform/EmuleFolders.h"

std::vector<std::filesystem::path> EmuleDefaultFolders() {
    return {};
}
