#pragma once

#include <QString>
#include <filesystem>

// Paths cross between Qt's text and the file system's own names without a detour through a
// narrow encoding that could lose them: the file system's bytes on POSIX, UTF-16 on Windows.

// A path typed by the user or given on the command line, as the file system names it.
std::filesystem::path NativePath(const QString& path);

// A path as text to show or to hand to Qt.
QString PathToQString(const std::filesystem::path& path);
