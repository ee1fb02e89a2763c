#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/Outbox.h"
#include "mail/MailDispatch.h"

// One mail at a time through the dispatch: reports and alerts share its connection, so each
// waits for the one being sent. A report is refused (false) while another report is being
// sent or waits, as a busy dispatch refuses it; an alert or a test mail is always taken.
//
// With an outbox, every report and alert is on disk before its first attempt and leaves it
// when a server accepted it, or when it never can be (permanent, configuration). A mail that
// failed for now goes again on the one schedule (NextTryIn), a report unless a newer report
// comes first. A stop leaves what is not sent in the outbox, for the next start.
class MailQueue {
  public:
    using Done = std::function<void(const MailOutcome&)>;
    // Starts a mail; false when the dispatch is busy. Throws for a request that cannot start.
    using Start = std::function<bool(MailRequest, Done)>;

    MailQueue(Start start, Clock& clock);
    ~MailQueue();
    MailQueue(const MailQueue&) = delete;
    MailQueue& operator=(const MailQueue&) = delete;

    // A report starts at once when nothing is being sent; then a request that cannot start
    // throws to the caller. Queued behind an alert, it starts later, and such a request ends
    // through |done| as failed. |done| hears every attempt; one that will go again carries
    // retryIn.
    bool SubmitReport(MailRequest request, Done done);
    void SubmitAlert(MailRequest request, Done done);
    // A test mail the user asked for: taken like an alert, never stored nor retried. True when
    // it waits for the mails ahead of it.
    bool SubmitTest(MailRequest request, Done done);

    // Where reports and alerts wait on disk (not owned); none: in memory only.
    Outbox* Box = nullptr;
    std::function<void(const QString&)> OnLog;
    // Sends what the outbox holds, oldest first, each ending through |done|.
    void Replay(Done done);

    bool Busy() const { return sending_ || !waiting_.empty(); }
    bool Sending() const { return sending_; }
    bool SendingTest() const { return sending_ && sendingTest_; }
    // The test mails that wait behind others end now with |outcome|, unsent.
    void DropWaitingTests(const MailOutcome& outcome);
    bool ReportWaitingOrSending() const;

    // False: a failed mail is never tried again (one cycle, --once).
    bool Retries = true;
    void SetMinuteLength(std::chrono::milliseconds minute) { minute_ = minute; }
    bool RetryPending() const { return !retrying_.empty(); }
    // Stopping polling: the mails waiting for their next try wait no more in memory (those in
    // the outbox stay there).
    void DropRetry();
    // Stopping the program: no new attempt starts; the one in flight may end.
    void StopStarting();
    // Mails not yet accepted: waiting, waiting for a next try, being sent, or kept in the
    // outbox for the next start since they ended.
    std::size_t Unsent() const;
    // A mail waiting for its next try is being sent again.
    std::function<void(const QString&)> OnRetry;
    // A server took a report (250 after DATA), before the session's end is told.
    std::function<void()> OnReportAccepted;
    // A report is about to leave (each attempt), composed at |created| (ms since the epoch).
    std::function<void(MailRequest&, qint64 created)> BeforeReportLeaves;

  private:
    struct Item {
        MailRequest request;
        Done done;
        bool report = false;
        int attempts = 0;  // attempts ended so far
        bool test = false;
        std::optional<OutboxMail> stored;
        qint64 created = 0;  // ms since the epoch
        // When waiting for a next try, on the clock's steady count: setting the wall clock
        // back or forth moves no try (the outbox keeps the wall time for the next start).
        std::chrono::milliseconds due{0};
    };

    Item Stored(MailRequest request, Done done, bool report);
    bool StartItem(const std::shared_ptr<Item>& item);
    void Accepted(const std::string& id, bool report);
    bool TooOld(qint64 created) const;
    std::chrono::minutes Age(qint64 created) const;
    void StartNext();
    void Ended(Item item, const MailOutcome& outcome);
    bool MayGoAgain(const Item& item) const;
    bool ScheduleRetry(Item& item, MailOutcome& outcome);
    void ArmRetry();
    void Retry();
    void Forget(const Item& item);
    void Log(const QString& line) const;

    Start start_;
    Clock& clock_;
    std::deque<Item> waiting_;
    bool sending_ = false;
    bool sendingReport_ = false;
    bool sendingTest_ = false;
    bool stopped_ = false;
    std::string sendingId_;             // the outbox id of the mail being sent, if it has one
    std::size_t keptForNextStart_ = 0;  // ended, and left in the outbox for the next start
    std::vector<Item> retrying_;
    std::unique_ptr<SingleShotTimer> retryTimer_;
    std::chrono::milliseconds minute_{std::chrono::minutes(1)};
    QObject context_;  // completions queued on the event loop are dropped with the queue
};
