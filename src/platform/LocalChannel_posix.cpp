#include "platform/LocalChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString LocalChannelAddress(const QString& name, const std::filesystem::path& fallbackFolder) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                               ? runtime
                               : QFile::decodeName(fallbackFolder.c_str());
    return QDir(folder).filePath(name + QStringLiteral(".socket"));
}
