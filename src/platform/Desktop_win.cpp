/*
 * Both answers are fixed when building; the system is not asked.
 */
#include "platform/Desktop.h"

bool DesktopAvailable() {
    return true;
}

bool OnWindows() {
    return true;
}
