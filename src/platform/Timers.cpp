#include "platform/Timers.h"

#include <QTimer>
#include <algorithm>

namespace {

// One QTimer counts at most about 24 days (a signed 32-bit count of milliseconds); a longer
// delay is waited out in slices of a day.
constexpr std::chrono::milliseconds kLongestSlice{24LL * 60 * 60 * 1000};

class QtSingleShotTimer final : public SingleShotTimer {
  public:
    explicit QtSingleShotTimer(std::function<void()> fire) : fire_(std::move(fire)) {
        timer_.setSingleShot(true);
        // Minutes or seconds apart: a coarse timer lets the system group wake-ups.
        timer_.setTimerType(Qt::CoarseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { SliceEnded(); });
    }

    void Start(std::chrono::milliseconds delay) override {
        remaining_ = std::max(delay, std::chrono::milliseconds(0));
        StartSlice();
    }
    void Stop() override {
        timer_.stop();
        remaining_ = std::chrono::milliseconds(0);
    }
    bool Active() const override { return timer_.isActive(); }

  private:
    void StartSlice() {
        const auto slice = std::min(remaining_, kLongestSlice);
        remaining_ -= slice;
        timer_.start(slice);
    }
    void SliceEnded() {
        if (remaining_.count() > 0) {
            StartSlice();
            return;
        }
        fire_();
    }

    std::function<void()> fire_;
    QTimer timer_;
    std::chrono::milliseconds remaining_{0};
};

class QtTimers final : public TimerSource {
  public:
    std::unique_ptr<SingleShotTimer> MakeTimer(std::function<void()> fire) override {
        return std::make_unique<QtSingleShotTimer>(std::move(fire));
    }
};

}  // namespace

TimerSource& SystemTimers() {
    static QtTimers timers;
    return timers;
}
