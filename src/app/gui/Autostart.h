#pragma once

#include <QString>

// "Iniciar con la sesión": the system's entry that starts the program hidden in the tray when
// the user's session starts (platform/SessionStart.h says where it lives).

bool AutostartEnabled();
// Writes the entry for |program| (started with --tray), or removes it. Throws
// std::runtime_error naming the entry when that fails.
void SetAutostart(bool enabled, const QString& program);
