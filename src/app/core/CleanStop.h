#pragma once

#include <chrono>
#include <functional>
#include <memory>

class PollingCycle;
struct MailOutcome;
class QCoreApplication;
class StopSignals;

// How long a stop lets the mail being sent finish.
inline constexpr std::chrono::milliseconds kStopGrace{10000};

// The stop the system asks for (SIGTERM at a logout or from systemctl, SIGINT at a terminal),
// the same for --headless and the window: no new attempt starts, the mail in flight may end
// within kStopGrace, then the event loop ends; what is not sent stays in the outbox, and the
// settings are left as they are.
class CleanStop {
  public:
    CleanStop(QCoreApplication& app, PollingCycle& cycle);
    ~CleanStop();
    CleanStop(const CleanStop&) = delete;
    CleanStop& operator=(const CleanStop&) = delete;

    // False when the requests could not be caught.
    bool Watching() const;
    bool Stopping() const { return stopping_; }
    // Raised once, when the first request comes, before the cycle is told.
    std::function<void()> OnStopping;

    // After the loop: the mail still going is dropped (it stays in the outbox), what waits is
    // said, and the cycle closed.
    void Finish();

  private:
    void Stop(int signalNumber);

    QCoreApplication& app_;
    PollingCycle& cycle_;
    std::unique_ptr<StopSignals> signals_;
    std::function<void(const MailOutcome&)> previousOnMailOutcome_;
    bool stopping_ = false;
};
