#include "platform/NativePath.h"

// Windows names are UTF-16 and so is QString: nothing to convert.
std::filesystem::path NativePath(const QString& path) {
    return std::filesystem::path(path.toStdWString());
}

QString PathToQString(const std::filesystem::path& path) {
    return QString::fromStdWString(path.native());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdWString());
}

bool DriveLettersAreNative() {
    return true;
}
