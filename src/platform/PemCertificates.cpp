#include "platform/PemCertificates.h"

QList<QSslCertificate> PemCertificates(const QByteArray& pem) {
    // One event loop, one thread: no lock.
    // Before the first call the empty text stands with its answer: no certificate.
    static QByteArray lastPem;
    static QList<QSslCertificate> lastCertificates;
    if (pem != lastPem) {
        lastCertificates = QSslCertificate::fromData(pem, QSsl::Pem);
        lastPem = pem;
    }
    return lastCertificates;
}
