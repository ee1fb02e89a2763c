#pragma once

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "support/TestSupport.h"

// Certificates made with openssl for the TLS tests: a CA of the test's own, a server
// certificate it signed for "localhost" and 127.0.0.1, and a second CA that signed nothing
// the server shows.
class TestCertificates {
  public:
    static constexpr const char* kOpenssl = "/usr/bin/openssl";

    // Makes every file; false (with Error() set) when openssl fails.
    bool Make() {
        // The chain stops at the first step that fails, so a false result can leave some of the
        // files unmade.
        return MakeCa("ca", "Tolvane Test CA") && MakeCa("otherca", "Other Test CA") &&
               MakeServerCert("server", "/CN=localhost/O=Tolvane Peer",
                              "DNS:localhost,IP:127.0.0.1") &&
               MakeServerCert("elsewhere", "/CN=elsewhere.test", "DNS:elsewhere.test") &&
               ReadFingerprint();
    }

    QString CaFile() const { return Path("ca.pem"); }
    QString OtherCaFile() const { return Path("otherca.pem"); }
    QString ServerCert() const { return Path("server.pem"); }
    QString ServerKey() const { return Path("server.key"); }
    // Signed by the test CA for another host name only.
    QString ElsewhereCert() const { return Path("elsewhere.pem"); }
    QString ElsewhereKey() const { return Path("elsewhere.key"); }
    // "AB:CD:..." as openssl prints it.
    const std::string& ServerSha256() const { return sha256_; }
    const std::string& Error() const { return error_; }

  private:
    QString Path(const char* name) const { return directory_.filePath(name); }

    bool MakeCa(const char* name, const char* commonName) {
        const QString base(name);
        // -x509 makes req write a self-signed certificate instead of a signing request, and -nodes
        // leaves the key unencrypted so that openssl never waits for a passphrase.
        return Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                    "-nodes", "-keyout", directory_.filePath(base + ".key"), "-out",
                    directory_.filePath(base + ".pem"), "-days", "2", "-subj",
                    QString("/CN=%1").arg(commonName)});
    }

    // Takes two openssl runs: the first makes a key and a signing request, the second signs that
    // request with the CA "ca". The alternative names travel in a separate .ext file, which the
    // signing run reads through -extfile.
    bool MakeServerCert(const QString& name, const QString& subject, const QString& altNames) {
        QFile ext(directory_.filePath(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(("subjectAltName=" + altNames + "\n").toUtf8()) <= 0) {
            return false;
        }
        // Closing flushes the buffered line to disk; openssl, a separate process, could otherwise
        // read an empty file.
        ext.close();
        return Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", directory_.filePath(name + ".key"), "-out",
                    directory_.filePath(name + ".csr"), "-subj", subject}) &&
               Run({"x509", "-req", "-in", directory_.filePath(name + ".csr"), "-CA",
                    Path("ca.pem"), "-CAkey", Path("ca.key"), "-CAcreateserial", "-days", "2",
                    "-out", directory_.filePath(name + ".pem"), "-extfile", ext.fileName()});
    }

    bool ReadFingerprint() {
        QString output;
        if (!Run({"x509", "-noout", "-fingerprint", "-sha256", "-in", Path("server.pem")},
                 &output)) {
            return false;
        }
        // "sha256 Fingerprint=AB:CD:..."
        sha256_ = output.section('=', 1).trimmed().toStdString();
        // Output without '=' leaves section 1 empty, which counts as failure; "sha256
        // Fingerprint=AB:CD" gives "AB:CD".
        return !sha256_.empty();
    }

    bool Run(const QStringList& arguments, QString* output = nullptr) {
        QProcess openssl;
        openssl.start(kOpenssl, arguments);
        // waitForFinished is false both when the program could not be started and when it is still
        // running after 30 seconds.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            error_ = "openssl " + arguments.join(' ').toStdString() + ": " +
                     openssl.readAllStandardError().toStdString();
            return false;
        }
        if (output != nullptr) {
            *output = QString::fromUtf8(openssl.readAllStandardOutput());
        }
        return true;
    }

    QTemporaryDir directory_;
    std::string sha256_;
    std::string error_;
};

// One set for the whole test program, made by the first test that asks (openssl takes a
// while, and no test changes them); null, with |error| set, when openssl failed.
inline const TestCertificates* SharedTestCertificates(std::string& error) {
    static std::unique_ptr<TestCertificates> made;
    static std::string failure;
    if (!made && failure.empty()) {
        auto certificates = std::make_unique<TestCertificates>();
        if (certificates->Make()) {
            made = std::move(certificates);
        } else {
            failure = certificates->Error();
        }
    }
    error = failure;
    return made.get();
}
