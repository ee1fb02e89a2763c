#pragma once

#include <QString>
#include <optional>

// The entry that starts the program hidden in the tray when the user's session starts: an XDG
// autostart file on POSIX ($XDG_CONFIG_HOME/autostart/tolvane.desktop), the value "Tolvane"
// under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run on Windows. Both start
// `"PROGRAM" --tray`.

// Where the entry is, as a message names it.
QString SessionStartPlace();
bool SessionStartEnabled();
// Each returns the system's reason when the change failed, nothing when it was made.
std::optional<QString> WriteSessionStart(const QString& program);
std::optional<QString> RemoveSessionStart();
