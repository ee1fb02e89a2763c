#include "platform/StopSignals.h"

#include <windows.h>

#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace {

// The console's handler runs on a thread of its own that the system starts: it only hands the
// event to the loop of the watching object. For the console's closing and the session's end
// the process is ended as soon as the handler returns, so it waits there (within the few
// seconds the system allows) until the watching object is gone, that is, until the program
// has stopped cleanly.
struct Watch {
    std::mutex mutex;
    std::condition_variable released;
    StopSignals* watcher = nullptr;  // set and cleared under the mutex
};

Watch& TheWatch() {
    static Watch watch;
    return watch;
}

// Below the five seconds Windows grants a console being closed, ten at the session's end.
constexpr std::chrono::milliseconds kLongestCloseWait{4500};

void Deliver(int number) {
    Watch& watch = TheWatch();
    std::unique_lock lock(watch.mutex);
    StopSignals* watcher = watch.watcher;
    if (watcher == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        watcher,
        [watcher, number] {
            if (watcher->OnStop) {
                watcher->OnStop(number);
            }
        },
        Qt::QueuedConnection);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            Deliver(SIGINT);
            return TRUE;
        case CTRL_BREAK_EVENT:
            Deliver(SIGTERM);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: {
            Deliver(SIGTERM);
            Watch& watch = TheWatch();
            std::unique_lock lock(watch.mutex);
            watch.released.wait_for(lock, kLongestCloseWait,
                                    [&watch] { return watch.watcher == nullptr; });
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

struct StopSignals::Native {
    bool installed = false;
};

StopSignals::StopSignals(QObject* parent) : QObject(parent), native_(std::make_unique<Native>()) {
    {
        Watch& watch = TheWatch();
        const std::lock_guard lock(watch.mutex);
        watch.watcher = this;
    }
    native_->installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

StopSignals::~StopSignals() {
    if (native_->installed) {
        ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    }
    Watch& watch = TheWatch();
    {
        const std::lock_guard lock(watch.mutex);
        watch.watcher = nullptr;
    }
    watch.released.notify_all();
}

bool StopSignals::Watching() const {
    return native_->installed;
}
