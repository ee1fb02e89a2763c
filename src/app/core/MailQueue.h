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
#include "mail/MailDispatch.h"

// One mail at a time through the dispatch: reports and alerts share its connection, so each
// waits for the one being sent. A report is refused (false) while another report is being
// sent or waits, as a busy dispatch refuses it; an alert or a test mail is always taken.
//
// A report that every server refused for now (greylisting, a busy server) goes again after
// each of RetryMinutes, unless a newer report comes first and replaces it. Alerts have retries
// of their own.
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
    // through |done| as failed.
    bool SubmitReport(MailRequest request, Done done);
    void SubmitAlert(MailRequest request, Done done);
    // A test mail the user asked for: taken like an alert, never retried. True when it waits
    // for the mails ahead of it.
    bool SubmitTest(MailRequest request, Done done);

    bool Busy() const { return sending_ || !waiting_.empty(); }
    bool ReportWaitingOrSending() const;

    // Minutes before each new try of a report refused for now (RFC 5321 4.5.4.1); empty: none.
    std::vector<int> RetryMinutes{5, 15};
    void SetMinuteLength(std::chrono::milliseconds minute) { minute_ = minute; }
    bool RetryPending() const { return retry_.has_value(); }
    // Stopping polling: the report waiting for its next try is dropped.
    void DropRetry();
    // A report waiting for its next try is being sent again.
    std::function<void(const QString&)> OnRetry;

  private:
    struct Item {
        MailRequest request;
        Done done;
        bool report = false;
        std::size_t tries = 0;  // tries after the first
    };

    bool StartItem(const std::shared_ptr<Item>& item);
    void StartNext();
    void Ended(const Item& item, const MailOutcome& outcome);
    void ScheduleRetry(const Item& item, MailOutcome& outcome);
    void Retry();

    Start start_;
    std::deque<Item> waiting_;
    bool sending_ = false;
    bool sendingReport_ = false;
    std::optional<Item> retry_;
    std::unique_ptr<SingleShotTimer> retryTimer_;
    std::chrono::milliseconds minute_{std::chrono::minutes(1)};
    QObject context_;  // completions queued on the event loop are dropped with the queue
};
