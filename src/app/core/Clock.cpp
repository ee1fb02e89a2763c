/*
 * Supplies the process-wide clock: wall time from Qt, elapsed time from steady_clock, and timers
 * passed on to SystemTimers().
 */
#include "app/core/Clock.h"

namespace {

class QtClock final : public Clock {
  public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    std::chrono::milliseconds Steady() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    std::unique_ptr<SingleShotTimer> MakeTimer(std::function<void()> fire) override {
        return SystemTimers().MakeTimer(std::move(fire));
    }
};

}  // namespace

Clock& SystemClock() {
    // Built on the first call; later calls get the same object.
    static QtClock clock;
    return clock;
}
