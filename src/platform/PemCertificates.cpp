#include "platform/PemCertificates.h"

#include <QFile>
#include <QSslSocket>
#include <mutex>

#include "platform/NativePath.h"

QList<QSslCertificate> PemCertificates(const QByteArray& pem) {
    // Before the first call the empty text stands with its answer: no certificate. A worker may
    // be decoding the same file for the mail: it waits here rather than decoding it twice.
    static std::mutex lock;
    static QByteArray lastPem;
    static QList<QSslCertificate> lastCertificates;
    const std::lock_guard held(lock);
    if (pem != lastPem) {
        lastCertificates = QSslCertificate::fromData(pem, QSsl::Pem);
        lastPem = pem;
    }
    return lastCertificates;
}

bool HasPemCertificateBlock(const QByteArray& pem) {
    const qsizetype begin = pem.indexOf("-----BEGIN CERTIFICATE-----");
    return begin >= 0 && pem.indexOf("-----END CERTIFICATE-----", begin) > begin;
}

std::future<void> PrepareTlsInBackground(std::filesystem::path caFile) {
    return std::async(std::launch::async, [caFile = std::move(caFile)] {
        QSslSocket::supportsSsl();
        if (caFile.empty()) {
            return;
        }
        QFile file(PathToQString(caFile));
        if (file.open(QIODevice::ReadOnly)) {
            PemCertificates(file.readAll());
        }
    });
}
