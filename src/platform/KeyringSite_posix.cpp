#include "platform/KeyringSite.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/Keyring.h"
#include "platform/NativePath.h"

namespace {

// Whether a session bus may be there, found as the D-Bus library looks for one: its address in
// the environment, the user's bus in the runtime directory, or one started for the X11
// display. Without any of them no keyring service can answer, and loading the keyring and
// D-Bus libraries only to learn that is not worth their megabytes (a headless machine).
bool SessionBusMayExist() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

std::filesystem::path KeyringModulePath() {
    const QString here = QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath();
    const std::filesystem::path dir = NativePath(here);
    if (!here.isEmpty() &&
        here == QFileInfo(QStringLiteral(TOLVANE_KEYRING_BUILD_DIR)).canonicalFilePath()) {
        return dir / TOLVANE_KEYRING_MODULE_NAME;
    }
    const std::filesystem::path installed = TOLVANE_KEYRING_INSTALLED_DIR;
    if (here.isEmpty() && !installed.is_absolute()) {
        return {};  // no program directory to start from: never the current directory instead
    }
    return ((installed.is_absolute() ? installed : dir / installed) / TOLVANE_KEYRING_MODULE_NAME)
        .lexically_normal();
}

bool KeyringServiceMayExist(QString& reason) {
    if (SessionBusMayExist()) {
        return true;
    }
    reason = QStringLiteral(
        "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS and DISPLAY unset, no "
        "$XDG_RUNTIME_DIR/bus)");
    return false;
}
