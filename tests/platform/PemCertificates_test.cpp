/*
 * Makes two self-signed certificates with the openssl command line tool and compares what
 * PemCertificates returns for each PEM text. Certificates are told apart by common name, which
 * MakeCertificate writes into the subject and Names reads back. The order of the calls is the
 * point of the test: a text is repeated, changed, joined, replaced by one without certificates and
 * then used again.
 */
#include "platform/PemCertificates.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TestSupport.h"

namespace {

QByteArray MakeCertificate(const QString& openssl, const QTemporaryDir& dir, const QString& name) {
    QProcess make;
    make.setWorkingDirectory(dir.path());
    make.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                         "-nodes", "-keyout", name + ".key", "-out", name + ".pem", "-subj",
                         "/CN=" + name, "-days", "2"});
    // A run past 30 seconds or a non-zero exit code gives an empty array, which the test's
    // assertions catch before comparing names.
    if (!make.waitForFinished(30000) || make.exitCode() != 0) {
        return {};
    }
    QFile pem(dir.filePath(name + ".pem"));
    return pem.open(QIODevice::ReadOnly) ? pem.readAll() : QByteArray();
}

QStringList Names(const QList<QSslCertificate>& certificates) {
    QStringList names;
    for (const QSslCertificate& certificate : certificates) {
        names += certificate.subjectInfo(QSslCertificate::CommonName);
    }
    return names;
}

}  // namespace

// What is remembered is the last text's: another text, or the first one again, is answered with
// its own certificates, never with the ones decoded before.
TEST(PemCertificates, EachTextGetsItsOwnCertificates) {
    REQUIRE_TOOL(openssl, "openssl");
    QTemporaryDir dir;
    const QByteArray first = MakeCertificate(openssl, dir, "first");
    const QByteArray second = MakeCertificate(openssl, dir, "second");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());

    EXPECT_EQ(Names(PemCertificates(first)), QStringList{"first"});
    EXPECT_EQ(Names(PemCertificates(first)), QStringList{"first"});
    EXPECT_EQ(Names(PemCertificates(second)), QStringList{"second"});
    // The joined text must give both certificates, in the order of their blocks.
    EXPECT_EQ(Names(PemCertificates(first + second)), (QStringList{"first", "second"}));
    EXPECT_TRUE(PemCertificates("not a certificate\n").isEmpty());
    EXPECT_EQ(Names(PemCertificates(first)), QStringList{"first"});
}
