#include "platform/SecretMemory.h"

#include <sys/prctl.h>

#include <cstring>

void SecureZero(void* data, std::size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

void WipeSecret(std::string& secret) {
    SecureZero(secret.data(), secret.size());
    secret.clear();
}

void WipeSecret(QString& secret) {
    if (secret.isDetached()) {
        SecureZero(secret.data(), static_cast<std::size_t>(secret.size()) * sizeof(QChar));
    }
    secret.clear();
}

void WipeSecret(QByteArray& secret) {
    if (secret.isDetached()) {
        SecureZero(secret.data(), static_cast<std::size_t>(secret.size()));
    }
    secret.clear();
}

void KeepSecretsOutOfDumps() {
    static const bool kept = [] { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }();
    (void)kept;
}
