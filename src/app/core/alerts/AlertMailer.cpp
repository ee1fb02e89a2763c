#include "app/core/alerts/AlertMailer.h"

AlertMailer::AlertMailer(Clock& clock, Send send)
    : clock_(clock),
      send_(std::move(send)),
      batchTimer_(clock.MakeTimer([this] { BatchEnded(); })),
      rateTimer_(clock.MakeTimer([this] { SendIfDue(); })),
      retryTimer_(clock.MakeTimer([this] { RetryNow(); })) {}

void AlertMailer::Add(const AlertEvent& event) {
    waiting_.push_back(event);
    if (!due_ && !failed_ && !batchTimer_->Active()) {
        batchTimer_->Start(timings_.batch);
    }
}

void AlertMailer::BatchEnded() {
    due_ = true;
    SendIfDue();
}

void AlertMailer::RetryNow() {
    if (!failed_) {
        return;
    }
    failed_ = false;
    retryTimer_->Stop();
    due_ = true;
    SendIfDue();
}

void AlertMailer::SendIfDue() {
    if (!due_ || failed_ || Sending() || waiting_.empty()) {
        return;
    }
    const QDateTime now = clock_.Now();
    while (!recentMails_.empty() &&
           recentMails_.front().msecsTo(now) >= timings_.rateWindow.count()) {
        recentMails_.pop_front();
    }
    if (recentMails_.size() >= static_cast<std::size_t>(kAlertMailsPerWindow)) {
        const qint64 untilAllowed = timings_.rateWindow.count() - recentMails_.front().msecsTo(now);
        rateTimer_->Start(std::chrono::milliseconds(std::max<qint64>(untilAllowed, 1)));
        return;
    }
    recentMails_.push_back(now);
    due_ = false;
    sending_ = std::move(waiting_);
    waiting_.clear();
    const std::string& subject = AlertSubject(sending_.front().kind);
    const std::vector<alertmail::Notice> notices = AlertNotices(sending_);
    send_(subject, alertmail::Compose(notices, DecimalSeparator),
          alertmail::ComposeText(notices, DecimalSeparator),
          [this](const MailOutcome& outcome) { Ended(outcome); });
}

void AlertMailer::Ended(const MailOutcome& outcome) {
    std::vector<AlertEvent> mailed = std::move(sending_);
    sending_.clear();
    // A mail the queue sends again is handed over: its events are in the outbox. One refused
    // for good, or until a setting is mended, was shown once and is not sent again.
    const bool mayPass =
        outcome.kind == OutcomeKind::Transient || outcome.kind == OutcomeKind::Stopped;
    if (!outcome.sent && !outcome.retryIn && mayPass) {
        // Back in front of the events that came meanwhile, in their order.
        waiting_.insert(waiting_.begin(), mailed.begin(), mailed.end());
        failed_ = true;
        batchTimer_->Stop();
        retryTimer_->Start(timings_.retry);
        return;
    }
    SendIfDue();  // events whose batch period ended while this mail was being sent
}
