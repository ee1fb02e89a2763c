#include "platform/SecretMemory.h"

#include <sys/prctl.h>

#include <cstring>

void SecureZero(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

void KeepSecretsOutOfDumps() {
    static const bool kept = [] { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }();
    (void)kept;
}
