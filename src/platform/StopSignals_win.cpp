#include "platform/StopSignals.h"

#include <windows.h>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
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

// A program that has loaded user32 (Qt's event loop does) is no longer sent the console's
// logoff and shutdown events: the session's end comes to its top-level windows as
// WM_QUERYENDSESSION and WM_ENDSESSION, so a hidden one of our own hears it even without a
// console or a window. The process may be ended as soon as WM_ENDSESSION returns: the stop is
// handed on and the loop runs here, so that the attempt in flight can finish, until the program
// quits or the system's patience is nearly spent.
constexpr wchar_t kSessionWindowClass[] = L"TolvaneSessionEnd";

LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            return TRUE;  // nothing to ask the user: the outbox keeps what is not sent
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                Deliver(SIGTERM);
                QEventLoop loop;
                QTimer::singleShot(kLongestCloseWait, &loop, &QEventLoop::quit);
                loop.exec();
            }
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND MakeSessionWindow() {
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OnSessionMessage;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kSessionWindowClass;
    ::RegisterClassW(&windowClass);  // fails harmlessly when a previous object registered it
    // Top-level and never shown: a message-only window is not told of the session's end.
    return ::CreateWindowExW(0, kSessionWindowClass, L"Tolvane", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                             nullptr, module, nullptr);
}

}  // namespace

struct StopSignals::Native {
    bool installed = false;
    HWND sessionWindow = nullptr;
};

StopSignals::StopSignals(QObject* parent) : QObject(parent), native_(std::make_unique<Native>()) {
    {
        Watch& watch = TheWatch();
        const std::lock_guard lock(watch.mutex);
        watch.watcher = this;
    }
    native_->installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    native_->sessionWindow = MakeSessionWindow();
}

StopSignals::~StopSignals() {
    if (native_->sessionWindow != nullptr) {
        ::DestroyWindow(native_->sessionWindow);
    }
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
    // Without a window station (a service) there is no session's end to hear; the console's
    // events still come.
    return native_->installed;
}
