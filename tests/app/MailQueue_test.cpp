#include "app/core/MailQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/FakeClock.h"
#include "support/TestSupport.h"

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
    void End(bool sent, bool refusedForNow = false) {
        auto done = std::move(done_);
        done_ = nullptr;
        MailOutcome outcome{sent, sent ? "sent" : "failed"};
        outcome.refusedForNow = refusedForNow;
        done(outcome);
    }
    bool Running() const { return static_cast<bool>(done_); }

    std::vector<std::string> started;

  private:
    MailQueue::Done done_;
};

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
    EXPECT_EQ(ended_,
              (std::vector<std::string>{"alert 1: failed", "report: sent", "alert 2: sent"}));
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
    EXPECT_EQ(ended_, (std::vector<std::string>{"alert: sent", "report: no domain in 'nobody'"}));
    EXPECT_EQ(dispatch_.started.back(), "alert 2");
}

// A report refused for now goes again after 5 and then 15 minutes; a newer report replaces it,
// and an alert refused for now is not the queue's to send again.
TEST_F(MailQueueTest, AReportRefusedForNowGoesAgainUnlessANewerOneComes) {
    using std::chrono::minutes;
    std::vector<QString> retries;
    queue_.OnRetry = [&](const QString& text) { retries.push_back(text); };
    ASSERT_TRUE(queue_.SubmitReport(Request("report"), Record("report")));
    dispatch_.End(false, true);
    EXPECT_TRUE(queue_.RetryPending());
    clock_.Advance(minutes(4));
    EXPECT_FALSE(dispatch_.Running());
    clock_.Advance(minutes(1));
    ASSERT_TRUE(dispatch_.Running());
    dispatch_.End(false, true);
    clock_.Advance(minutes(15));
    ASSERT_TRUE(dispatch_.Running());
    dispatch_.End(false, true);
    clock_.Advance(minutes(60));
    EXPECT_FALSE(dispatch_.Running()) << "tried three times in all";
    EXPECT_EQ(dispatch_.started, (std::vector<std::string>{"report", "report", "report"}));
    ASSERT_EQ(ended_.size(), 3u);
    EXPECT_NE(ended_[0].find("dentro de 5 minutos"), std::string::npos) << ended_[0];
    EXPECT_NE(ended_[1].find("dentro de 15 minutos"), std::string::npos) << ended_[1];
    EXPECT_EQ(ended_[2], "report: failed");
    EXPECT_EQ(retries.size(), 2u);

    dispatch_.started.clear();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    ASSERT_TRUE(queue_.SubmitReport(Request("old"), Record("old")));
    dispatch_.End(false, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    queue_.SubmitAlert(Request("alert"), Record("alert"));
    dispatch_.End(false, true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    EXPECT_TRUE(queue_.RetryPending()) << "an alert leaves the report's retry alone";
    ASSERT_TRUE(queue_.SubmitReport(Request("new"), Record("new")));
    dispatch_.End(true);
    clock_.Advance(minutes(30));
    EXPECT_EQ(dispatch_.started, (std::vector<std::string>{"old", "alert", "new"}));

    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue_.Busy(); }));
    ASSERT_TRUE(queue_.SubmitReport(Request("dropped"), Record("dropped")));
    dispatch_.End(false, true);
    queue_.DropRetry();
    clock_.Advance(minutes(30));
    EXPECT_EQ(dispatch_.started.back(), "dropped");
    EXPECT_EQ(dispatch_.started.size(), 4u);
}

}  // namespace
