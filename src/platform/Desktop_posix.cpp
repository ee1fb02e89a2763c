/*
 * Judges by the environment alone: one non-empty variable of the three is enough.
 */
#include "platform/Desktop.h"

#include <QtGlobal>

bool DesktopAvailable() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool OnWindows() {
    return false;
}
