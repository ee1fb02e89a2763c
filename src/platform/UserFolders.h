#pragma once

#include <filesystem>

// The program's own folders in the user's profile (not created here).

// Settings: $XDG_CONFIG_HOME/tolvane (~/.config/tolvane) on POSIX, %APPDATA%\Tolvane on Windows.
std::filesystem::path UserConfigFolder();

// State kept between runs (the outbox, the download history): $XDG_STATE_HOME/tolvane
// (~/.local/state/tolvane) on POSIX, %LOCALAPPDATA%\Tolvane on Windows.
std::filesystem::path UserStateFolder();
