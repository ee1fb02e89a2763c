#pragma once

#include <QDateTime>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/alerts/AlertEvent.h"
#include "app/core/alerts/AlertSettings.h"
#include "mail/MailDispatch.h"

// Gathers alert events into mails. A mail leaves one batch period after the first event it
// carries, with every event of that period; at most kAlertMailsPerWindow mails leave in a rate
// window, and the events beyond wait for the next allowed mail. A mail that fails keeps its
// events: they go again after the retry period, or sooner when a report cycle runs
// (RetryNow). Nothing is dropped while the program runs.
class AlertMailer {
  public:
    // Sends one mail (HTML lines, and the same as plain-text lines); |done| hears how it
    // ended, exactly once, later.
    using Send = std::function<void(std::string subject, std::vector<std::string> lines,
                                    std::vector<std::string> text,
                                    std::function<void(const MailOutcome&)> done)>;

    AlertMailer(Clock& clock, Send send);

    void Configure(const AlertTimings& timings) { timings_ = timings; }
    void Add(const AlertEvent& event);
    // A report cycle ran: a failed alert mail is tried again now.
    void RetryNow();

    // Events not yet mailed (waiting, or in the mail being sent).
    std::size_t Unsent() const { return waiting_.size() + sending_.size(); }
    bool Sending() const { return !sending_.empty(); }

    // Decimal separator of the sizes in the mail.
    std::string DecimalSeparator = ".";

  private:
    void BatchEnded();
    void SendIfDue();
    void Ended(const MailOutcome& outcome);

    Clock& clock_;
    Send send_;
    AlertTimings timings_ = AlertTimings::For(std::chrono::minutes(1), kDefaultAlertDelayMinutes);
    std::vector<AlertEvent> waiting_;
    std::vector<AlertEvent> sending_;
    bool due_ = false;     // the waiting events may leave as soon as the rate allows
    bool failed_ = false;  // the last mail failed: its events wait for the retry
    std::deque<QDateTime> recentMails_;
    std::unique_ptr<SingleShotTimer> batchTimer_;
    std::unique_ptr<SingleShotTimer> rateTimer_;
    std::unique_ptr<SingleShotTimer> retryTimer_;
};
