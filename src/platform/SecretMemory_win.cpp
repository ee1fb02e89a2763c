#include "platform/SecretMemory.h"

#include <windows.h>

void SecureZero(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        ::SecureZeroMemory(data, size);
    }
}

// Windows has no switch by which a process refuses its own user's debuggers and dump tools; the
// wiping above is what remains.
void KeepSecretsOutOfDumps() {}
