#include "platform/KeyringSite.h"

#include <QCoreApplication>

#include "platform/Keyring.h"
#include "platform/NativePath.h"

// The module is a DLL beside the executable, installed or not: Windows looks for a program's
// libraries there first.
std::filesystem::path KeyringModulePath() {
    const QString here = QCoreApplication::applicationDirPath();
    if (here.isEmpty()) {
        return {};  // no program directory to start from: never the current directory instead
    }
    return NativePath(here) / TOLVANE_KEYRING_MODULE_NAME;
}

// The Credential Manager belongs to every logon session.
bool KeyringServiceMayExist(QString&) {
    return true;
}
