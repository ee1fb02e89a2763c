/*
 * Turns SIGINT and SIGTERM into calls of OnStop through a signalfd watched by a socket notifier.
 * When the descriptor cannot be made there is no notifier, and Watching gives false.
 */
#include "platform/StopSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>

// The signals arrive as readable data on a descriptor, so the event loop handles them like any
// other event.
struct StopSignals::Native {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

StopSignals::StopSignals(QObject* parent) : QObject(parent), native_(std::make_unique<Native>()) {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    // Blocked signals stay pending for the descriptor instead of ending the program. Threads
    // inherit the mask of the one that starts them, so this object belongs before any other
    // thread.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    native_->fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (native_->fd < 0) {
        return;
    }
    native_->notifier = std::make_unique<QSocketNotifier>(native_->fd, QSocketNotifier::Read);
    connect(native_->notifier.get(), &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        const bool taken = read(native_->fd, &info, sizeof info) == sizeof info;
        if (OnStop) {
            OnStop(taken ? static_cast<int>(info.ssi_signo) : 0);
        }
    });
}

StopSignals::~StopSignals() {
    // The notifier goes first, so that it never watches a closed descriptor.
    native_->notifier.reset();
    if (native_->fd >= 0) {
        close(native_->fd);
    }
}

bool StopSignals::Watching() const {
    return native_->fd >= 0;
}
