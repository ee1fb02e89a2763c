#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "mail/TestCertificates.h"
#include "support/TestSupport.h"

// The tests' OAuth 2 authorization server (oauth_server.py) on a free loopback port, over TLS
// with the certificates of TestCertificates. Started and stopped by the test that owns it.
class OAuthServerPeer {
  public:
    static constexpr const char* kPython = "/usr/bin/python3";
    static constexpr const char* kClient = "tolvane-test-client";

    ~OAuthServerPeer() { Stop(); }

    bool Start(const TestCertificates& certificates, QStringList extra = {}) {
        port_ = testsupport::StartAnnouncingServer(
            process_, kPython,
            QStringList{QStringLiteral(TOLVANE_SOURCE_DIR "/tests/fakes/oauth_server.py"), "--port",
                        "0", "--cert", certificates.ServerCert(), "--key", certificates.ServerKey(),
                        "--client", kClient, "--dir", directory_.path()} +
                extra);
        return port_ != 0;
    }

    void Stop() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();  // SIGTERM to the process this test started
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    std::string Url(const char* path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    QString Directory() const { return directory_.path(); }
    // The token requests answered with |answer| for |grant| ("refresh_token", ...).
    int Count(const QString& grant, const QString& answer) const {
        int count = 0;
        for (const QByteArray& line : Read("events.jsonl").split('\n')) {
            const QJsonObject event = QJsonDocument::fromJson(line).object();
            count += event.value("grant").toString() == grant &&
                     event.value("answer").toString() == answer;
        }
        return count;
    }
    // Every token and code it handed out, oldest first.
    std::vector<std::string> Secrets() const {
        std::vector<std::string> secrets;
        for (const QByteArray& line : Read("secrets").split('\n')) {
            if (!line.isEmpty()) {
                secrets.push_back(line.toStdString());
            }
        }
        return secrets;
    }
    // The access token it issued last.
    std::string CurrentAccessToken() const { return Read("tokens").trimmed().toStdString(); }
    void Revoke(bool revoked) const {
        QFile flag(directory_.filePath("revoke"));
        revoked ? (void)flag.open(QIODevice::WriteOnly) : (void)flag.remove();
    }

  private:
    QByteArray Read(const char* name) const {
        QFile file(directory_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir directory_;
    QProcess process_;
    std::uint16_t port_ = 0;
};
