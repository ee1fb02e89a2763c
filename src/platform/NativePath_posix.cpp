#include "platform/NativePath.h"

#include <QFile>

// The bytes are the locale's encoding of the name: Qt's own file names take the same way.
std::filesystem::path NativePath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(
        std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString PathToQString(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(text);
}

bool DriveLettersAreNative() {
    return false;
}
