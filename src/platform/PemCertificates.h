#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

// The certificates of PEM text, as QSslCertificate::fromData reads them. Decoding one costs the
// TLS library milliseconds (its key decoders are set up anew each time), and one authority file
// is read by the settings check, by each mail's settings and by each TLS session: the text last
// decoded is remembered with its certificates, and the same text again is not decoded again.
QList<QSslCertificate> PemCertificates(const QByteArray& pem);
