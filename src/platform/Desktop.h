#pragma once

// Whether a window can be shown: on POSIX only when the environment names a display server
// (or Qt's platform); a Windows session always has its desktop.
bool DesktopAvailable();

// Whether this is the Windows build: the few texts that name the system's own places ask.
bool OnWindows();
