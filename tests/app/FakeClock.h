#pragma once

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/Clock.h"

// A clock that stands still until the test moves it on. Timers fire only inside Advance, in
// the order they fall due, each with Now() at its due time. A timer's work may call Advance
// too (work that takes time).
class FakeClock final : public Clock {
  public:
    using Ms = std::chrono::milliseconds;

    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(9, 0)))
        : start_(std::move(start)) {}

    QDateTime Now() const override {
        return start_.addMSecs(elapsed_.count() + wallShift_.count());
    }
    Ms Steady() const override { return elapsed_; }
    Ms Elapsed() const { return elapsed_; }
    // The wall clock set back (negative) or forth: timers and the steady count go on as before.
    void SetWallClockBy(Ms shift) { wallShift_ += shift; }

    std::unique_ptr<SingleShotTimer> MakeTimer(std::function<void()> fire) override {
        return std::make_unique<Timer>(*this, std::move(fire));
    }

    void Advance(Ms span) {
        const Ms target = SaturatingSum(elapsed_, span);
        while (Timer* next = NextDue(target)) {
            elapsed_ = *next->due;
            next->due.reset();
            next->fire();
        }
        // A timer's work may itself have moved the clock on, past the target.
        elapsed_ = std::max(elapsed_, target);
    }

    // How long until the earliest armed timer fires; nothing when none is armed.
    std::optional<Ms> UntilNext() const {
        const Timer* next = NextDue(Ms::max());
        return next ? std::optional<Ms>(*next->due - elapsed_) : std::nullopt;
    }

  private:
    struct Timer final : SingleShotTimer {
        Timer(FakeClock& clock, std::function<void()> fire) : clock(clock), fire(std::move(fire)) {
            clock.timers_.push_back(this);
        }
        ~Timer() override { std::erase(clock.timers_, this); }
        void Start(Ms delay) override {
            due = SaturatingSum(clock.elapsed_, std::max(delay, Ms(0)));
        }
        void Stop() override { due.reset(); }
        bool Active() const override { return due.has_value(); }

        FakeClock& clock;
        std::function<void()> fire;
        std::optional<Ms> due;
    };

    static Ms SaturatingSum(Ms a, Ms b) { return b > Ms::max() - a ? Ms::max() : a + b; }

    Timer* NextDue(Ms limit) const {
        Timer* next = nullptr;
        for (Timer* timer : timers_) {
            if (timer->due && *timer->due <= limit && (!next || *timer->due < *next->due)) {
                next = timer;
            }
        }
        return next;
    }

    QDateTime start_;
    Ms elapsed_{0};
    Ms wallShift_{0};
    std::vector<Timer*> timers_;
};
