/*
 * Joins |name| plus ".socket" to the folder chosen for this user.
 */
#include "platform/LocalChannel.h"

#include <QDir>
#include <QFileInfo>

#include "platform/NativePath.h"

QString LocalChannelAddress(const QString& name, const std::filesystem::path& fallbackFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime directory that is set but is no directory also gives way to |fallbackFolder|.
    const QString folder =
        !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : PathToQString(fallbackFolder);
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}
