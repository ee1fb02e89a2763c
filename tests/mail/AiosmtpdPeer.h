#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

#include "support/TestSupport.h"

// A real SMTP server (aiosmtpd) on a free loopback port, saving every message it accepts into
// a temporary directory. Started and stopped by the test that owns it.
class AiosmtpdPeer {
  public:
    static constexpr const char* kPython = "/usr/bin/python3";

    // A submission server (tls_smtp_peer.py): "starttls", "implicit" or "plain", with AUTH
    // when user is set.
    struct Submission {
        QString mode = "starttls";
        QString cert, key;
        QString user, password;
        QStringList extra;  // e.g. {"--exclude", "PLAIN"}
    };

    ~AiosmtpdPeer() { Stop(); }

    static QString FakesDir() { return QStringLiteral(TOLVANE_SOURCE_DIR "/tests/fakes"); }

    // A server without TLS nor AUTH. True once it accepts connections.
    bool Start() {
        return Launch({FakesDir() + "/tls_smtp_peer.py", directory_.path(), "0", "plain"});
    }

    bool Start(const Submission& options) {
        QStringList arguments = {FakesDir() + "/tls_smtp_peer.py", directory_.path(), "0",
                                 options.mode};
        if (!options.cert.isEmpty()) {
            arguments << "--cert" << options.cert << "--key" << options.key;
        }
        if (!options.user.isEmpty()) {
            arguments << "--user" << options.user << "--password" << options.password;
        }
        return Launch(arguments + options.extra);
    }

    // Each AUTH and MAIL a submission server received, one per line ("AUTH PLAIN user",
    // "MAIL a@b.c tls=True").
    std::string CommandsLog() const { return Log("commands.log"); }
    // The parameters of each MAIL a submission server received, one line each ("SIZE=1234").
    std::string MailOptionsLog() const { return Log("mail_options.log"); }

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

    std::uint16_t Port() const { return port_; }
    QString Directory() const { return directory_.path(); }
    QString MessagePath(int number) const {
        return directory_.filePath(QString("msg%1.eml").arg(number));
    }

    // The raw bytes of the n-th message received, waiting briefly for it to be saved.
    std::string Message(int number) const {
        const QString path = MessagePath(number);
        if (!testsupport::WaitUntil([&] { return QFile::exists(path); }, 5000)) {
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }

    // Whether /usr/bin/python3 has the aiosmtpd module.
    static bool Available() {
        QProcess probe;
        probe.start(kPython, {"-c", "import aiosmtpd"});
        return probe.waitForFinished(15000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }

  private:
    std::string Log(const QString& name) const {
        QFile file(directory_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    bool Launch(const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYTHONPATH", FakesDir());
        process_.setProcessEnvironment(env);
        port_ = testsupport::StartAnnouncingServer(process_, kPython, arguments);
        return port_ != 0;
    }

    QTemporaryDir directory_;
    QProcess process_;
    std::uint16_t port_ = 0;
};

#define REQUIRE_AIOSMTPD()                                    \
    REQUIRE_TOOL(python_for_aiosmtpd, AiosmtpdPeer::kPython); \
    if (!AiosmtpdPeer::Available()) {                         \
        if (testsupport::InCi()) {                            \
            FAIL() << "aiosmtpd missing in CI";               \
        }                                                     \
        GTEST_SKIP() << "aiosmtpd not installed";             \
    }
