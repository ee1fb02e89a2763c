#include "app/core/MailQueue.h"

#include <algorithm>
#include <exception>

#include "platform/PostLater.h"

MailQueue::MailQueue(Start start) : start_(std::move(start)) {}

MailQueue::~MailQueue() = default;

bool MailQueue::ReportWaitingOrSending() const {
    return sendingReport_ || std::any_of(waiting_.begin(), waiting_.end(),
                                         [](const Item& item) { return item.report; });
}

bool MailQueue::SubmitReport(MailRequest request, Done done) {
    if (ReportWaitingOrSending()) {
        return false;
    }
    if (sending_) {
        waiting_.push_back(Item{std::move(request), std::move(done), true});
        return true;
    }
    // Nothing ahead of it: the caller hears at once why it cannot start.
    sending_ = sendingReport_ = true;
    auto item = std::make_shared<Item>(Item{{}, std::move(done), true});
    try {
        if (start_(std::move(request),
                   [this, item](const MailOutcome& outcome) { Ended(*item, outcome); })) {
            return true;
        }
    } catch (...) {
        sending_ = sendingReport_ = false;
        throw;
    }
    sending_ = sendingReport_ = false;
    return false;
}

void MailQueue::SubmitAlert(MailRequest request, Done done) {
    waiting_.push_back(Item{std::move(request), std::move(done), false});
    StartNext();
}

void MailQueue::StartNext() {
    if (sending_ || waiting_.empty()) {
        return;
    }
    auto item = std::make_shared<Item>(std::move(waiting_.front()));
    waiting_.pop_front();
    sending_ = true;
    sendingReport_ = item->report;
    MailOutcome refused;
    try {
        if (start_(std::move(item->request),
                   [this, item](const MailOutcome& outcome) { Ended(*item, outcome); })) {
            return;
        }
        refused.text = QStringLiteral("the mail dispatch is busy");
    } catch (const std::exception& error) {
        refused.text = QString::fromLocal8Bit(error.what());
    }
    // It never started: it ends later, as every mail does, and the next one goes.
    PostLater(&context_, [this, item, refused] { Ended(*item, refused); });
}

void MailQueue::Ended(const Item& item, const MailOutcome& outcome) {
    sending_ = sendingReport_ = false;
    if (item.done) {
        item.done(outcome);
    }
    // The dispatch ends its attempt before it reports the outcome; the next mail starts from
    // the event loop, outside that report.
    PostLater(&context_, [this] { StartNext(); });
}
