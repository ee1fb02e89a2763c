#include "platform/PemCertificates.h"

QList<QSslCertificate> PemCertificates(const QByteArray& pem) {
    // One event loop, one thread: no lock.
    static QByteArray lastPem;
    static QList<QSslCertificate> lastCertificates;
    static bool decoded = false;
    if (!decoded || pem != lastPem) {
        lastCertificates = QSslCertificate::fromData(pem, QSsl::Pem);
        lastPem = pem;
        decoded = true;
    }
    return lastCertificates;
}
