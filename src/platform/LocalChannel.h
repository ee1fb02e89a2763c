#pragma once

#include <QString>
#include <filesystem>

// Where a local server of this user named |name| listens (QLocalServer, QLocalSocket): on
// POSIX a socket in the user's private runtime folder ($XDG_RUNTIME_DIR), else in
// |fallbackFolder|, never in a folder every user can write to, where another user could take
// the name first.
QString LocalChannelAddress(const QString& name, const std::filesystem::path& fallbackFolder);
