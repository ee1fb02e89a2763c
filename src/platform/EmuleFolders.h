#pragma once

#include <filesystem>
#include <vector>

// The folders where eMule and aMule keep their own files on this system unless told otherwise,
// the likeliest first; whether eMule is there is not checked here. On Windows, as eMule's
// user-data directory choice has them: the per-user folder %LOCALAPPDATA%\eMule (the default
// since Vista), the all-users folder %ProgramData%\eMule, the program's folder under Program
// Files (its config\ beside emule.exe), then aMule's %APPDATA%\aMule. Each holds onlinesig.dat
// and config\preferences.ini (aMule: amule.conf); Temp and Incoming live elsewhere (Downloads)
// and are named in preferences.ini. POSIX has none of eMule's own: empty.
std::vector<std::filesystem::path> EmuleDefaultFolders();
