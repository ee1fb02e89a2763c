/*
 * Overwrites an unshared secret's characters through SecureZero before clear(), after which size()
 * would be 0 and nothing would be overwritten.
 */
#include "platform/SecretMemory.h"

void WipeSecret(std::string& secret) {
    SecureZero(secret.data(), secret.size());
    secret.clear();
}

void WipeSecret(QString& secret) {
    if (secret.isDetached()) {
        // size() counts UTF-16 units, two bytes each.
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
