/*
 * Switches starting with the session on and off through one desktop entry file. The file itself is
 * the only state kept: AutostartEnabled tests that it exists without reading it, and SetAutostart
 * writes or removes it. A failed write or removal is thrown with its message in the local 8-bit
 * encoding.
 */
#include "app/gui/Autostart.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>
#include <system_error>

#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

// The Exec key's quoting of freedesktop desktop entries: the path in double quotes, with '"',
// '`', '$' and '\' escaped.
QString QuotedExec(const QString& program) {
    // For example, /opt/a$b comes out as "/opt/a\$b", with the double quotes included.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

}  // namespace

std::filesystem::path AutostartEntryPath() {
    return NativePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) /
           "autostart" / "tolvane.desktop";
}

bool AutostartEnabled() {
    // With an error code passed in, a path that cannot be examined gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(AutostartEntryPath(), error);
}

void SetAutostart(bool enabled, const QString& program) {
    const std::filesystem::path entry = AutostartEntryPath();
    std::error_code error;
    if (!enabled) {
        // Removing a file that does not exist sets no error, so switching off twice succeeds.
        std::filesystem::remove(entry, error);
        if (error) {
            throw std::runtime_error(LoadQText(texts::CannotRemoveFile)
                                         .arg(QString::fromStdString(entry.string()),
                                              QString::fromLocal8Bit(error.message().c_str()))
                                         .toLocal8Bit()
                                         .toStdString());
        }
        return;
    }
    // The error is not looked at here: without the directory, opening the file below fails and
    // that is what gets thrown.
    std::filesystem::create_directories(entry.parent_path(), error);
    QSaveFile file(QString::fromStdString(entry.string()));
    const QByteArray text = QStringLiteral(
                                "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Tolvane\n"
                                "Exec=%1 --tray\n"
                                "Icon=tolvane\n"
                                "Terminal=false\n"
                                "X-GNOME-Autostart-enabled=true\n")
                                .arg(QuotedExec(program))
                                .toUtf8();
    // QSaveFile writes to a temporary file and replaces the entry only in commit(), so a failure
    // at any of these steps leaves an earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        throw std::runtime_error(
            LoadQText(texts::CannotWriteFile)
                .arg(QString::fromStdString(entry.string()), file.errorString())
                .toLocal8Bit()
                .toStdString());
    }
}
