#include "app/core/MailQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/FakeClock.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

// Stands in for the dispatch: one mail at a time, refusing a second like the real one, and
// ending each only when the test says so.
class ScriptedDispatch {
  public:
    bool Start(MailRequest request, MailQueue::Done done) {
        if (request.subject == "throws") {
            throw std::runtime_error("no domain in 'nobody'");
        }
        if (done_) {
            return false;
        }
        started.push_back(request.subject);
        done_ = std::move(done);
        return true;
    }
    void End(bool sent, OutcomeKind kind = OutcomeKind::Permanent) {
        auto done = std::move(done_);
        done_ = nullptr;
        MailOutcome outcome{sent, sent ? "sent" : "failed"};
        outcome.kind = sent ? OutcomeKind::Accepted : kind;
        done(outcome);
    }
    bool Running() const { return static_cast<bool>(done_); }

    std::vector<std::string> started;

  private:
    MailQueue::Done done_;
};

// How the end of a mail that never goes again reads.
std::string Dropped(const std::string& ended) {
    return ended + "\n" + LoadQText(texts::MailDroppedForGood).toStdString();
}

MailRequest Request(const std::string& subject) {
    return MailRequest{"a@b.test", "c@d.test", subject, "127.0.0.1", {"<HTML>"}};
}

class MailQueueTest : public ::testing::Test {
  protected:
    MailQueue::Done Record(const std::string& name) {
        return [this, name](const MailOutcome& outcome) {
            ended_.push_back(name + (outcome.sent ? ": sent" : ": " + outcome.text.toStdString()));
        };
    }

    ScriptedDispatch dispatch_;
    std::vector<std::string> ended_;
    FakeClock clock_;
    MailQueue queue_{[this](MailRequest r, MailQueue::Done d) {
                         return dispatch_.Start(std::move(r), std::move(d));
                     },
                     clock_};
};

// Reports and alerts share one connection: each waits for the one being sent, in order.
TEST_F(MailQueueTest, ReportAndAlertsNeverGoAtTheSameTime) {
    queue_.SubmitAlert(Request("alert 1"), Record("alert 1"));
    EXPECT_TRUE(queue_.SubmitReport(Request("report"), Record("report")));
    queue_.SubmitAlert(Request("alert 2"), Record("alert 2"));
    EXPECT_EQ(dispatch_.started, std::vector<std::string>{"alert 1"});
    // A second report while one waits is refused, as a busy dispatch refuses it.
    EXPECT_FALSE(queue_.SubmitReport(Request("report 2"), Record("report 2")));

    dispatch_.End(false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dispatch_.Running(); }));
    dispatch_.End(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dispatch_.Running(); }));
    dispatch_.End(true);
    EXPECT_EQ(dispatch_.started, (std::vector<std::string>{"alert 1", "report", "alert 2"}));
    EXPECT_EQ(ended_, (std::vector<std::string>{Dropped("alert 1: failed"), "report: sent",
                                                "alert 2: sent"}));
    EXPECT_FALSE(queue_.Busy());
}

// A report with nothing ahead starts at once, and a request that cannot start throws to the
// cycle as before. Queued, the same request ends as a failed mail and the queue goes on.
TEST_F(MailQueueTest, ARequestThatCannotStartThrowsAtOnceOrFailsLater) {
    EXPECT_THROW(queue_.SubmitReport(Request("throws"), Record("report")), std::runtime_error);
    EXPECT_FALSE(queue_.Busy());

    queue_.SubmitAlert(Request("alert"), Record("alert"));
    EXPECT_TRUE(queue_.SubmitReport(Request("throws"), Record("report")));
    queue_.SubmitAlert(Request("alert 2"), Record("alert 2"));
    dispatch_.End(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dispatch_.Running(); }));
    EXPECT_EQ(ended_,
              (std::vector<std::string>{"alert: sent", Dropped("report: no domain in 'nobody'")}));
    EXPECT_EQ(dispatch_.started.back(), "alert 2");
}

// A mail failed for now goes again 1, 5, 15, 30 and 60 minutes after its attempts, then
// hourly, until it is three days old; a newer report replaces a waiting one, alerts keep their
// own schedule.
TEST_F(MailQueueTest, AMailFailedForNowGoesAgainOnOneScheduleUnlessANewerReportComes) {
    using std::chrono::minutes;
    constexpr auto kTransient = OutcomeKind::Transient;
    std::vector<QString> retries;
    queue_.OnRetry = [&](const QString& text) { retries.push_back(text); };
    ASSERT_TRUE(queue_.SubmitReport(Request("report"), Record("report")));
    int waited = 0;
    for (const int wait : {1, 5, 15, 30, 60, 60}) {
        dispatch_.End(false, kTransient);
        ASSERT_TRUE(queue_.RetryPending());
        clock_.Advance(minutes(wait) - std::chrono::milliseconds(1));
        EXPECT_FALSE(dispatch_.Running()) << "before " << wait << " minutes";
        clock_.Advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(dispatch_.Running()) << "after " << wait << " minutes";
        waited += wait;
    }
    EXPECT_NE(ended_[0].find("dentro de 1 minuto,"), std::string::npos) << ended_[0];
    EXPECT_NE(ended_[4].find("dentro de 60 minutos,"), std::string::npos) << ended_[4];
    // Hourly from then on, as long as the mail is at most three days old.
    while (waited + 60 <= 72 * 60) {
        dispatch_.End(false, kTransient);
        clock_.Advance(minutes(60));
        ASSERT_TRUE(dispatch_.Running()) << "at minute " << waited + 60;
        waited += 60;
    }
    dispatch_.End(false, kTransient);
    EXPECT_FALSE(queue_.RetryPending()) << "three days old: given up";
    EXPECT_EQ(ended_.back(), Dropped("report: failed"));
    EXPECT_EQ(retries.size(), dispatch_.started.size() - 1);

    dispatch_.started.clear();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    ASSERT_TRUE(queue_.SubmitReport(Request("old"), Record("old")));
    dispatch_.End(false, kTransient);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    queue_.SubmitAlert(Request("alert"), Record("alert"));
    dispatch_.End(false, kTransient);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    ASSERT_TRUE(queue_.SubmitReport(Request("new"), Record("new")));
    dispatch_.End(true);
    clock_.Advance(minutes(1));
    ASSERT_TRUE(dispatch_.Running()) << "the alert's own next try";
    dispatch_.End(true);
    clock_.Advance(minutes(30));
    EXPECT_EQ(dispatch_.started, (std::vector<std::string>{"old", "alert", "new", "alert"}));

    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    ASSERT_TRUE(queue_.SubmitReport(Request("dropped"), Record("dropped")));
    dispatch_.End(false, kTransient);
    queue_.DropRetry();
    clock_.Advance(minutes(30));
    EXPECT_EQ(dispatch_.started.back(), "dropped");
    EXPECT_EQ(dispatch_.started.size(), 5u);
}

// Only a mail that failed for now goes again; a test mail never does.
TEST_F(MailQueueTest, EachKindOfEndDecidesWhetherTheMailGoesAgain) {
    const struct {
        OutcomeKind kind;
        bool again;
    } cases[] = {{OutcomeKind::Transient, true},
                 {OutcomeKind::Permanent, false},
                 {OutcomeKind::Config, false},
                 {OutcomeKind::Stopped, false}};
    for (const auto& c : cases) {
        for (const bool report : {true, false}) {
            const std::string name = report ? "report" : "alert";
            if (report) {
                ASSERT_TRUE(queue_.SubmitReport(Request(name), Record(name)));
            } else {
                queue_.SubmitAlert(Request(name), Record(name));
            }
            dispatch_.End(false, c.kind);
            EXPECT_EQ(queue_.RetryPending(), c.again)
                << name << " kind " << static_cast<int>(c.kind);
            queue_.DropRetry();
            ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
        }
    }
    queue_.SubmitTest(Request("test"), Record("test"));
    dispatch_.End(false, OutcomeKind::Transient);
    EXPECT_FALSE(queue_.RetryPending());
}

}  // namespace

namespace {

// A wall clock set back or forth moves no next try: it comes when its wait has gone by.
TEST_F(MailQueueTest, ANextTryComesAfterItsWaitWhateverTheWallClockSays) {
    for (const auto shift : {std::chrono::hours(-2), std::chrono::hours(2)}) {
        queue_.SubmitAlert(Request("alert"), Record("alert"));
        dispatch_.End(false, OutcomeKind::Transient);
        ASSERT_TRUE(queue_.RetryPending());
        clock_.SetWallClockBy(shift);
        clock_.Advance(std::chrono::seconds(59));
        EXPECT_FALSE(dispatch_.Running()) << shift.count() << " h: too early";
        clock_.Advance(std::chrono::seconds(1));
        EXPECT_TRUE(dispatch_.Running()) << shift.count() << " h: one minute after";
        dispatch_.End(true);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    }
}

}  // namespace
