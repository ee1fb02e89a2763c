#include "app/core/MailQueue.h"

#include <algorithm>
#include <exception>

#include "platform/PostLater.h"
#include "texts/InterfaceTexts.h"

MailQueue::MailQueue(Start start, Clock& clock)
    : start_(std::move(start)), retryTimer_(clock.MakeTimer([this] { Retry(); })) {}

MailQueue::~MailQueue() = default;

bool MailQueue::ReportWaitingOrSending() const {
    return sendingReport_ || std::any_of(waiting_.begin(), waiting_.end(),
                                         [](const Item& item) { return item.report; });
}

bool MailQueue::SubmitReport(MailRequest request, Done done) {
    if (ReportWaitingOrSending()) {
        return false;
    }
    // The newer report says all the older one said.
    DropRetry();
    Item item{std::move(request), std::move(done), true};
    if (sending_) {
        waiting_.push_back(std::move(item));
        return true;
    }
    // Nothing ahead of it: the caller hears at once why it cannot start.
    return StartItem(std::make_shared<Item>(std::move(item)));
}

void MailQueue::SubmitAlert(MailRequest request, Done done) {
    waiting_.push_back(Item{std::move(request), std::move(done), false});
    StartNext();
}

bool MailQueue::SubmitTest(MailRequest request, Done done) {
    SubmitAlert(std::move(request), std::move(done));
    // It goes last: anything still waiting is at least this mail.
    return !waiting_.empty();
}

void MailQueue::DropRetry() {
    retry_.reset();
    retryTimer_->Stop();
}

// Throws when the request cannot start; false when the dispatch is busy.
bool MailQueue::StartItem(const std::shared_ptr<Item>& item) {
    sending_ = true;
    sendingReport_ = item->report;
    try {
        // A report keeps its request: it may have to go again.
        MailRequest request = item->report ? item->request : std::move(item->request);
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

void MailQueue::StartNext() {
    if (sending_ || waiting_.empty()) {
        return;
    }
    auto item = std::make_shared<Item>(std::move(waiting_.front()));
    waiting_.pop_front();
    MailOutcome refused;
    try {
        if (StartItem(item)) {
            return;
        }
        refused.text = LoadQText(texts::MailDispatchBusy);
    } catch (const std::exception& error) {
        refused.text = QString::fromLocal8Bit(error.what());
    }
    // It never started: it ends later, as every mail does, and the next one goes.
    sending_ = true;
    sendingReport_ = item->report;
    PostLater(&context_, [this, item, refused] { Ended(*item, refused); });
}

void MailQueue::Ended(const Item& item, const MailOutcome& outcome) {
    sending_ = sendingReport_ = false;
    MailOutcome shown = outcome;
    ScheduleRetry(item, shown);
    if (item.done) {
        item.done(shown);
    }
    // The dispatch ends its attempt before it reports the outcome; the next mail starts from
    // the event loop, outside that report.
    PostLater(&context_, [this] { StartNext(); });
}

void MailQueue::ScheduleRetry(const Item& item, MailOutcome& outcome) {
    if (!item.report || !outcome.refusedForNow || item.tries >= RetryMinutes.size()) {
        return;
    }
    const int minutes = RetryMinutes[item.tries];
    outcome.retryIn = minute_ * minutes;
    outcome.text += QLatin1Char('\n') + LoadQText(texts::RetryLater).arg(minutes);
    retry_ = Item{item.request, item.done, true, item.tries + 1};
    retryTimer_->Start(*outcome.retryIn);
}

void MailQueue::Retry() {
    if (!retry_) {
        return;
    }
    Item item = std::move(*retry_);
    retry_.reset();
    if (OnRetry) {
        OnRetry(LoadQText(texts::RetryingNow).arg(item.tries + 1).arg(RetryMinutes.size() + 1));
    }
    waiting_.push_front(std::move(item));
    StartNext();
}
