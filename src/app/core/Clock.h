#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

// A timer that fires once, |delay| after it was started. Starting it again replaces the
// earlier start; destroying it stops it.
class SingleShotTimer {
  public:
    virtual ~SingleShotTimer() = default;
    virtual void Start(std::chrono::milliseconds delay) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// Where the cycle's time comes from: the wall clock for what it shows, single-shot timers for
// its schedule. Tests put a clock of their own in its place and move it on by hand, so that a
// schedule of hours is checked without waiting for it.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    // A stopped timer that calls |fire| on the event loop when it runs out.
    virtual std::unique_ptr<SingleShotTimer> MakeTimer(std::function<void()> fire) = 0;
};

// The machine's clock; timers are QTimers of the calling thread's event loop.
Clock& SystemClock();
