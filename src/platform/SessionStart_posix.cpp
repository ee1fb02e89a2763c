/*
 * Turns start at login on and off by writing or removing one desktop file. EntryPath is worked out
 * anew in each call and nothing is cached, so the file itself is the only state. Failures come
 * back as the system's text.
 */
#include "platform/SessionStart.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "platform/NativePath.h"

namespace {

std::filesystem::path EntryPath() {
    return NativePath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) /
           "autostart" / "tolvane.desktop";
}

// The Exec key's quoting of freedesktop desktop entries: the path in double quotes, with '"',
// '`', '$' and '\' escaped.
QString QuotedExec(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        // The backslash goes in front of the character: a$b becomes "a\$b", outer quotes included.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

}  // namespace

QString SessionStartPlace() {
    return PathToQString(EntryPath());
}

// Only the file's presence counts, not its content; an error while looking reads as not enabled.
bool SessionStartEnabled() {
    std::error_code error;
    return std::filesystem::is_regular_file(EntryPath(), error);
}

std::optional<QString> WriteSessionStart(const QString& program) {
    const std::filesystem::path entry = EntryPath();
    std::error_code error;
    // The error is not looked at here: without the folder, open() below fails and gives the
    // reason.
    std::filesystem::create_directories(entry.parent_path(), error);
    QSaveFile file(PathToQString(entry));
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
    // QSaveFile replaces the entry only in commit(), so a failed write leaves an earlier entry
    // whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

std::optional<QString> RemoveSessionStart() {
    std::error_code error;
    // Removing a file that is not there sets no error, so it counts as done.
    std::filesystem::remove(EntryPath(), error);
    if (error) {
        return QString::fromLocal8Bit(error.message().c_str());
    }
    return std::nullopt;
}
