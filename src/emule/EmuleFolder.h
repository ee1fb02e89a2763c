#pragma once

#include <filesystem>
#include <optional>
#include <vector>

// Whether |folder| holds eMule's files: its online signature or settings (onlinesig.dat,
// config/preferences.ini, preferences.ini, or aMule's amule.conf) as regular files.
bool HoldsEmuleFiles(const std::filesystem::path& folder);

// The first of |places| that holds eMule's files.
std::optional<std::filesystem::path> FirstEmuleFolder(
    const std::vector<std::filesystem::path>& places);

// What the window proposes for an empty eMule directory: the first of the system's own places
// of eMule (platform/EmuleFolders.h) that holds its files. Only the window asks: the
// command-line modes use the setting as it is.
std::optional<std::filesystem::path> ProposedEmuleFolder();
