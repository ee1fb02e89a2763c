#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

namespace testsupport {

// Runs the event loop until the predicate holds or the time is up; true when it held.
inline bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000) {
    if (predicate()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate()) {
            loop.quit();
        }
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(2);
    deadline.start(timeoutMs);
    loop.exec();
    return predicate();
}

// Lets the event loop run for a while (to show that something does NOT happen).
inline void RunEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Starts a server of the tests' own that binds a port the system picks and prints it on its
// first line of output once it listens. No other program can take that port between a probe
// and the server's bind, and the wait ends as soon as the server is ready or has ended, however
// slowly a loaded machine starts it. The port, or 0 when the server never said it.
inline quint16 StartAnnouncingServer(QProcess& process, const QString& program,
                                     const QStringList& arguments, int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setReadChannel(QProcess::StandardOutput);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs)) {
        return 0;
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return 0;
        }
    }
    bool number = false;
    const uint port = process.readLine().trimmed().toUInt(&number);
    return number && port > 0 && port <= 0xFFFF ? static_cast<quint16>(port) : 0;
}

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Full path of an external program, or empty when it is not installed.
inline QString FindTool(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
    }
    return found;
}

}  // namespace testsupport

// A test that needs an external tool or server: skipped on a developer machine without it,
// but a failure in CI, where everything must be installed.
#define REQUIRE_TOOL(path_var, name)                                                  \
    const QString path_var = testsupport::FindTool(name);                             \
    if (path_var.isEmpty()) {                                                         \
        if (testsupport::InCi()) {                                                    \
            FAIL() << "required tool missing in CI: " << QString(name).toStdString(); \
        }                                                                             \
        GTEST_SKIP() << "tool not installed: " << QString(name).toStdString();        \
    }
