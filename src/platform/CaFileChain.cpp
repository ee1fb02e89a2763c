/*
 * Sorts TLS errors by a fixed list: one error of any other kind makes the answer false.
 */
#include "platform/CaFileChain.h"

bool OnlyTheRootIsInDoubt(const QList<QSslError>& errors) {
    // An empty list leaves nothing in doubt, so it must not reach the closing true.
    if (errors.isEmpty()) {
        return false;
    }
    for (const QSslError& error : errors) {
        switch (error.error()) {
            case QSslError::UnableToGetIssuerCertificate:
            case QSslError::UnableToGetLocalIssuerCertificate:
            case QSslError::UnableToVerifyFirstCertificate:
            case QSslError::SelfSignedCertificateInChain:
            case QSslError::CertificateUntrusted:
                continue;
            default:
                return false;
        }
    }
    return true;
}
