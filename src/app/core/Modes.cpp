#include "app/core/Modes.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>

#include "app/core/Log.h"

namespace {

// Stop signals arrive as readable data on a descriptor, so the event loop handles them like
// any other event instead of in a signal handler.
class StopSignals {
  public:
    StopSignals() {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGINT);
        sigaddset(&mask, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mask, nullptr);
        fd_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    ~StopSignals() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int fd() const { return fd_; }
    int Take() const {
        signalfd_siginfo info{};
        return read(fd_, &info, sizeof info) == sizeof info ? static_cast<int>(info.ssi_signo) : 0;
    }

  private:
    int fd_ = -1;
};

QString WithTrailingSeparator(QString directory) {
    if (!directory.isEmpty() && !directory.endsWith('/')) {
        directory += '/';
    }
    return directory;
}

}  // namespace

std::unique_ptr<PollingCycle> MakeCycle(const Options& options) {
    auto cycle = std::make_unique<PollingCycle>(ConfigIniPath(options.config));
    if (options.emuleDir) {
        cycle->Fields.Edit5 = WithTrailingSeparator(*options.emuleDir);
    }
    if (const char* minute = std::getenv("TOLVANE_MINUTE_MS")) {
        // Tests run whole polling sessions with very short minutes.
        const long milliseconds = std::strtol(minute, nullptr, 10);
        if (milliseconds > 0) {
            cycle->SetMinuteLength(std::chrono::milliseconds(milliseconds));
        }
    }
    return cycle;
}

int RunHeadless(QCoreApplication& app, PollingCycle& cycle) {
    StopSignals stopSignals;
    if (stopSignals.fd() < 0) {
        LogLine("cannot watch for stop signals");
        return 1;
    }
    QSocketNotifier notifier(stopSignals.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const int number = stopSignals.Take();
        LogLine(QString("signal %1: stopping").arg(number));
        app.quit();
    });
    cycle.OnCycleError = [](const QString& message) { LogLine("error: " + message); };
    cycle.OnStatus = [](const QString& status) { LogLine(status); };

    LogLine(QString("polling every %1 minute(s) with %2")
                .arg(PeriodValue(cycle.Fields.Edit4))
                .arg(QString::fromStdString(cycle.ConfigIni().string())));
    if (PeriodValue(cycle.Fields.Edit4) == 0) {
        LogLine("the period '" + cycle.Fields.Edit4 +
                "' is not a number of minutes: no cycle will run");
    }
    cycle.Start();
    app.exec();
    try {
        cycle.Close();
    } catch (const std::exception& error) {
        LogLine(QString("error: ") + error.what());
        return 1;
    }
    return 0;
}
