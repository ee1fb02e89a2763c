#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/Timers.h"

// Where the cycle's time comes from: the wall clock for what it shows, single-shot timers for
// its schedule (and, as a TimerSource, for the mail's waits). Tests put a clock of their own
// in its place and move it on by hand, so that a schedule of hours is checked without waiting
// for it.
class Clock : public TimerSource {
  public:
    virtual QDateTime Now() const = 0;
    // Time gone by on a count that never jumps (the wall clock may be set back or forth):
    // what the running program's waits are measured on.
    virtual std::chrono::milliseconds Steady() const = 0;
};

// The machine's clock; timers are QTimers of the calling thread's event loop.
Clock& SystemClock();
