#pragma once

#include <QObject>
#include <deque>
#include <functional>

#include "mail/MailDispatch.h"

// One mail at a time through the dispatch: reports and alerts share its connection, so each
// waits for the one being sent. A report is refused (false) while another report is being
// sent or waits, as a busy dispatch refuses it; an alert is always taken.
class MailQueue {
  public:
    using Done = std::function<void(const MailOutcome&)>;
    // Starts a mail; false when the dispatch is busy. Throws for a request that cannot start.
    using Start = std::function<bool(MailRequest, Done)>;

    explicit MailQueue(Start start);
    ~MailQueue();
    MailQueue(const MailQueue&) = delete;
    MailQueue& operator=(const MailQueue&) = delete;

    // A report starts at once when nothing is being sent; then a request that cannot start
    // throws to the caller. Queued behind an alert, it starts later, and such a request ends
    // through |done| as failed.
    bool SubmitReport(MailRequest request, Done done);
    void SubmitAlert(MailRequest request, Done done);

    bool Busy() const { return sending_ || !waiting_.empty(); }
    bool ReportWaitingOrSending() const;

  private:
    struct Item {
        MailRequest request;
        Done done;
        bool report = false;
    };

    void StartNext();
    void Ended(const Item& item, const MailOutcome& outcome);

    Start start_;
    std::deque<Item> waiting_;
    bool sending_ = false;
    bool sendingReport_ = false;
    QObject context_;  // completions queued on the event loop are dropped with the queue
};
