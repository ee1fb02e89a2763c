#pragma once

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

// Where timers come from. Code that waits takes one of these instead of making QTimers, so
// that a test can put a clock of its own in its place and move time on by hand.
class TimerSource {
  public:
    virtual ~TimerSource() = default;
    // A stopped timer that calls |fire| on the event loop when it runs out.
    virtual std::unique_ptr<SingleShotTimer> MakeTimer(std::function<void()> fire) = 0;
};

// Timers of the calling thread's event loop (QTimers; any delay, even beyond 24 days).
TimerSource& SystemTimers();
