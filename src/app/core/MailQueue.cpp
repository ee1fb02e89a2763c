#include "app/core/MailQueue.h"

#include <algorithm>
#include <exception>

#include "mail/dispatch/RetryPolicy.h"
#include "platform/PostLater.h"
#include "texts/InterfaceTexts.h"

MailQueue::MailQueue(Start start, Clock& clock)
    : start_(std::move(start)), clock_(clock), retryTimer_(clock.MakeTimer([this] { Retry(); })) {}

MailQueue::~MailQueue() = default;

bool MailQueue::ReportWaitingOrSending() const {
    return sendingReport_ || std::any_of(waiting_.begin(), waiting_.end(),
                                         [](const Item& item) { return item.report; });
}

std::size_t MailQueue::Unsent() const {
    return waiting_.size() + retrying_.size() + (sending_ ? 1 : 0) + keptForNextStart_;
}

void MailQueue::Log(const QString& line) const {
    if (OnLog) {
        OnLog(line);
    }
}

// On disk before anything is tried: a crash or a stop from here on loses nothing.
MailQueue::Item MailQueue::Stored(MailRequest request, Done done, bool report) {
    Item item;
    item.request = std::move(request);
    item.done = std::move(done);
    item.report = report;
    item.created = clock_.Now().toMSecsSinceEpoch();
    if (Box != nullptr) {
        try {
            item.stored = Box->Add(item.request, report, item.created);
        } catch (const std::exception& error) {
            Log(LoadQText(texts::MailKeptInMemory).arg(QString::fromLocal8Bit(error.what())));
        }
    }
    return item;
}

bool MailQueue::SubmitReport(MailRequest request, Done done) {
    if (ReportWaitingOrSending()) {
        return false;
    }
    // The newer report says all the older one said (the outbox drops its file on Add).
    std::erase_if(retrying_, [](const Item& item) { return item.report; });
    ArmRetry();
    Item item = Stored(std::move(request), std::move(done), true);
    if (sending_ || stopped_) {
        waiting_.push_back(std::move(item));
        return true;
    }
    // Nothing ahead of it: the caller hears at once why it cannot start.
    auto shared = std::make_shared<Item>(std::move(item));
    try {
        return StartItem(shared);
    } catch (...) {
        Forget(*shared);
        throw;
    }
}

void MailQueue::SubmitAlert(MailRequest request, Done done) {
    waiting_.push_back(Stored(std::move(request), std::move(done), false));
    StartNext();
}

bool MailQueue::SubmitTest(MailRequest request, Done done) {
    Item item;
    item.request = std::move(request);
    item.done = std::move(done);
    item.test = true;
    waiting_.push_back(std::move(item));
    StartNext();
    // It goes last: anything still waiting is at least this mail.
    return !waiting_.empty();
}

void MailQueue::DropWaitingTests(const MailOutcome& outcome) {
    std::vector<Done> dropped;
    for (auto item = waiting_.begin(); item != waiting_.end();) {
        if (item->test) {
            dropped.push_back(std::move(item->done));
            item = waiting_.erase(item);
        } else {
            ++item;
        }
    }
    for (const Done& done : dropped) {
        if (done) {
            done(outcome);
        }
    }
}

void MailQueue::Replay(Done done) {
    if (Box == nullptr) {
        return;
    }
    // A stop and a new start in one run: what still waits in memory is not queued twice.
    const auto held = [this](const std::string& id) {
        return id == sendingId_ ||
               std::any_of(waiting_.begin(), waiting_.end(),
                           [&](const Item& i) { return i.stored && i.stored->id == id; });
    };
    keptForNextStart_ = 0;  // what the outbox holds is sent now
    Box->RemoveOldBadFiles(kRetryFor);
    for (OutboxMail& mail : Box->Load()) {
        if (held(mail.id)) {
            continue;
        }
        // What it told is days old: it would arrive as news, with today's date.
        if (TooOld(mail.created)) {
            Box->Remove(mail.id);
            Log(LoadQText(texts::OutboxMailTooOld)
                    .arg(QString::fromStdString(mail.id))
                    .arg(std::chrono::duration_cast<std::chrono::hours>(kRetryFor).count() / 24));
            continue;
        }
        Item item;
        item.request = std::move(mail.request);
        item.done = done;
        item.report = mail.report;
        item.attempts = mail.attempts;
        item.created = mail.created;
        mail.request = {};
        item.stored = std::move(mail);
        waiting_.push_back(std::move(item));
    }
    if (!waiting_.empty()) {
        Log(LoadQText(texts::OutboxSendingNow).arg(waiting_.size()));
    }
    StartNext();
}

void MailQueue::DropRetry() {
    retrying_.clear();
    retryTimer_->Stop();
}

void MailQueue::StopStarting() {
    stopped_ = true;
    retryTimer_->Stop();
}

void MailQueue::Forget(const Item& item) {
    if (Box != nullptr && item.stored) {
        Box->Remove(item.stored->id);
    }
}

// The server has it: from now on a crash or a stop must not send it again.
void MailQueue::Accepted(const std::string& id, bool report) {
    if (Box != nullptr && !id.empty()) {
        Box->Remove(id);
    }
    if (report && OnReportAccepted) {
        OnReportAccepted();
    }
}

// The schedule counts the program's minutes (tests shorten them).
std::chrono::minutes MailQueue::Age(qint64 created) const {
    const qint64 now = clock_.Now().toMSecsSinceEpoch();
    return std::chrono::minutes(std::max<qint64>(now - created, 0) /
                                std::max<qint64>(minute_.count(), 1));
}

bool MailQueue::TooOld(qint64 created) const {
    return Age(created) > kRetryFor;
}

// Throws when the request cannot start; false when the dispatch is busy.
bool MailQueue::StartItem(const std::shared_ptr<Item>& item) {
    sending_ = true;
    sendingReport_ = item->report;
    sendingTest_ = item->test;
    sendingId_ = item->stored ? item->stored->id : std::string();
    try {
        // Kept when the mail may have to go again; else handed over, not copied (a report is
        // megabytes).
        const bool again = MayGoAgain(*item);
        MailRequest request = again ? MailRequest(item->request) : std::move(item->request);
        if (!item->test) {
            request.onAccepted = [this, id = sendingId_, report = item->report] {
                Accepted(id, report);
            };
        }
        if (item->report && BeforeReportLeaves) {
            BeforeReportLeaves(request, item->created);
        }
        if (start_(std::move(request), [this, item](const MailOutcome& outcome) {
                Ended(std::move(*item), outcome);
            })) {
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
    if (sending_ || stopped_ || waiting_.empty()) {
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
        refused.kind = OutcomeKind::Transient;
    } catch (const std::exception& error) {
        refused.text = QString::fromLocal8Bit(error.what());
        refused.kind = OutcomeKind::Config;
    }
    // It never started: it ends later, as every mail does, and the next one goes.
    sending_ = true;
    sendingReport_ = item->report;
    PostLater(&context_, [this, item, refused] { Ended(std::move(*item), refused); });
}

void MailQueue::Ended(Item item, const MailOutcome& outcome) {
    sending_ = sendingReport_ = sendingTest_ = false;
    sendingId_.clear();
    ++item.attempts;
    MailOutcome shown = outcome;
    const Done done = item.done;
    if (outcome.sent) {
        Forget(item);
    } else if (!ScheduleRetry(item, shown)) {
        // Never to go again: shown now, and gone from the outbox. One the program stopped, one
        // waiting for its account to be connected again, or one that failed for now while the
        // program stops, stays there for the next start.
        const bool later = outcome.kind == OutcomeKind::Stopped || outcome.waitsForSignIn ||
                           (stopped_ && Retries && outcome.kind == OutcomeKind::Transient);
        if (later && item.stored) {
            ++keptForNextStart_;
        }
        if (!later) {
            Forget(item);
            if (!item.test) {
                shown.text += QLatin1Char('\n') + LoadQText(texts::MailDroppedForGood);
            }
        }
    }
    if (done) {
        done(shown);
    }
    // The dispatch ends its attempt before it reports the outcome; the next mail starts from
    // the event loop, outside that report.
    PostLater(&context_, [this] { StartNext(); });
}

// Whether a mail that fails for now is sent again: a test mail never is, nor any mail of a
// queue that keeps none.
bool MailQueue::MayGoAgain(const Item& item) const {
    return Retries && !item.test;
}

bool MailQueue::ScheduleRetry(Item& item, MailOutcome& outcome) {
    if (stopped_ || !MayGoAgain(item)) {
        return false;
    }
    // A mail waiting for the account to be connected again goes as one that failed for now.
    const auto wait = NextTryIn(outcome.waitsForSignIn ? OutcomeKind::Transient : outcome.kind,
                                item.attempts, Age(item.created));
    if (!wait) {
        return false;
    }
    const auto delay = minute_ * wait->count();
    outcome.retryIn = delay;
    outcome.text +=
        QLatin1Char('\n') + LoadQText(item.report ? texts::RetryLater : texts::RetryLaterAlert)
                                .arg(wait->count())
                                .arg(MinutesWord(wait->count()));
    item.due = clock_.Steady() + delay;
    if (Box != nullptr && item.stored) {
        item.stored->attempts = item.attempts;
        item.stored->nextTry = clock_.Now().toMSecsSinceEpoch() + delay.count();
        try {
            OutboxMail updated = *item.stored;
            updated.request = item.request;
            Box->Save(updated);
        } catch (const std::exception& error) {
            Log(QString::fromLocal8Bit(error.what()));
        }
    }
    retrying_.push_back(std::move(item));
    ArmRetry();
    return true;
}

void MailQueue::ArmRetry() {
    retryTimer_->Stop();
    if (retrying_.empty() || stopped_) {
        return;
    }
    const auto first = std::min_element(retrying_.begin(), retrying_.end(),
                                        [](const Item& a, const Item& b) { return a.due < b.due; });
    retryTimer_->Start(std::max(first->due - clock_.Steady(), std::chrono::milliseconds(0)));
}

void MailQueue::Retry() {
    const auto now = clock_.Steady();
    std::vector<Item> due;
    for (auto item = retrying_.begin(); item != retrying_.end();) {
        if (item->due <= now) {
            due.push_back(std::move(*item));
            item = retrying_.erase(item);
        } else {
            ++item;
        }
    }
    for (Item& item : due) {
        if (OnRetry) {
            OnRetry(LoadQText(texts::RetryingNow).arg(item.attempts + 1));
        }
        waiting_.push_back(std::move(item));
    }
    ArmRetry();
    StartNext();
}
