#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

// Paths cross between Qt's text and the file system's own names without a detour through a
// narrow encoding that could lose them: the file system's bytes on POSIX, UTF-16 on Windows.

// A path typed by the user or given on the command line, as the file system names it.
std::filesystem::path NativePath(const QString& path);

// A path as text to show or to hand to Qt.
QString PathToQString(const std::filesystem::path& path);

// A path given as UTF-8 text (a settings value): the same bytes on POSIX, where file names are
// UTF-8; decoded to UTF-16 on Windows.
std::filesystem::path PathFromUtf8(std::string_view text);

// Whether a path that starts with a drive letter (C:\eMule) names a file of this system: on
// Windows it does; on POSIX it is a path of a Windows program run by Wine.
bool DriveLettersAreNative();
