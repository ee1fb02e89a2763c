#include "platform/Desktop.h"

bool DesktopAvailable() {
    return true;
}
