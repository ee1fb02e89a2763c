#pragma once

#include <QString>
#include <filesystem>

// "Iniciar con la sesión": an XDG autostart entry that starts the program hidden in the tray
// when the user's session starts.

// $XDG_CONFIG_HOME/autostart/tolvane.desktop.
std::filesystem::path AutostartEntryPath();
bool AutostartEnabled();
// Writes the entry for |program| (started with --tray), or removes it. Throws
// std::runtime_error naming the file when that fails.
void SetAutostart(bool enabled, const QString& program);
