#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <filesystem>
#include <future>

// The certificates of PEM text, as QSslCertificate::fromData reads them. Decoding one costs the
// TLS library milliseconds (its key decoders are set up anew each time), and one authority file
// is read by the settings check, by each mail's settings and by each TLS session: the text last
// decoded is remembered with its certificates, and the same text again is not decoded again.
// Safe from any thread.
QList<QSslCertificate> PemCertificates(const QByteArray& pem);

// Whether |pem| has a certificate's BEGIN and END lines, in that order: what a file that was
// never a certificate (a key, a DER file, notes) lacks, told without loading the TLS library.
bool HasPemCertificateBlock(const QByteArray& pem);

// Loads the TLS library on a worker, and decodes the certificates of |caFile| (empty: none)
// for PemCertificates to remember: a run that mails once over TLS composes its report
// meanwhile instead of waiting for the library at its first session. The future waits for
// the worker when it goes, which must be before the application object.
std::future<void> PrepareTlsInBackground(std::filesystem::path caFile);
