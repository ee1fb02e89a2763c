/*
 * Copies and closes descriptors; F_DUPFD_CLOEXEC marks the copy close-on-exec in the same step.
 */
#include "platform/SocketDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

qintptr DuplicateSocketDescriptor(qintptr descriptor) {
    return ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
}

void CloseSocketDescriptor(qintptr descriptor) {
    ::close(static_cast<int>(descriptor));
}
