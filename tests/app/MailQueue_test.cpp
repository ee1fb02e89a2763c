#include "app/core/MailQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
    void End(bool sent) {
        auto done = std::move(done_);
        done_ = nullptr;
        done(MailOutcome{sent, sent ? "sent" : "failed"});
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
    MailQueue queue_{[this](MailRequest r, MailQueue::Done d) {
        return dispatch_.Start(std::move(r), std::move(d));
    }};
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

}  // namespace
