#include "platform/SecretMemory.h"

#include <sys/prctl.h>

#include <cstring>

void SecureZero(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

// Asked again each time (one system call per password read): nothing may have set it back.
void KeepSecretsOutOfDumps() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
