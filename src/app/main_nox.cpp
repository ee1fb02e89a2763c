// The build without a window: Qt Core and Network only, for servers and NAS boxes.
#include <QtGlobal>

#include "app/core/CoreMain.h"

int main(int argc, char** argv) {
    // Qt's own event loop rather than GLib's: without a window nothing shares GLib's loop, and
    // its main context costs a program that mostly waits about 0.3 MB. (The keyring module turns
    // GLib's context itself while it waits for the keyring.) Left as the user set it.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
    return CoreMain(argc, argv, {"tolvane-nox", {}});
}
