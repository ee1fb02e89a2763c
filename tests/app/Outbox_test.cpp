#include "app/core/Outbox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/FakeClock.h"
#include "app/core/MailQueue.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

namespace fs = std::filesystem;

// The report lines hold a non-ASCII byte, a percent sign, a carriage return and an empty last
// entry, so a stored form that splits or escapes text wrongly fails the round trip.
MailRequest Request(const std::string& subject) {
    return MailRequest{"a@b.test",
                       "c@d.test",
                       subject,
                       "127.0.0.1:5353",
                       {"<HTML>", "l\xEDnea 100% con\rretorno", ""},
                       {"plain"}};
}

class OutboxTest : public ::testing::Test {
  public:
    fs::path Dir() const { return fs::path(dir_.path().toStdString()) / "outbox"; }
    // With the error_code overload a missing directory gives an empty list instead of throwing, so
    // this also works before anything has been written.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(Dir(), error)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration has no specified order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Opens a second Outbox on the same directory, so the answer comes from the files and not from
    // anything the box under test holds in memory. The order is the one Load returns.
    std::vector<std::string> Subjects() {
        std::vector<std::string> subjects;
        for (const OutboxMail& mail : Outbox(Dir()).Load()) {
            subjects.push_back(mail.request.subject);
        }
        return subjects;
    }
    QTemporaryDir dir_;
};

// The queue's view of the dispatch: it records what was on disk when each attempt started.
class RecordingDispatch {
  public:
    explicit RecordingDispatch(const OutboxTest& test) : test_(test) {}
    bool Start(MailRequest request, MailQueue::Done done) {
        started.push_back(request.subject);
        filesAtStart.push_back(test_.Files().size());
        accepted_ = std::move(request.onAccepted);
        done_ = std::move(done);
        return true;
    }
    // The 250 after DATA; the session's end (QUIT) is still to come.
    void Accept() {
        if (accepted_) {
            std::exchange(accepted_, nullptr)();
        }
    }
    void End(OutcomeKind kind) {
        auto done = std::move(done_);
        done_ = nullptr;
        MailOutcome outcome{kind == OutcomeKind::Accepted, "ended"};
        outcome.kind = kind;
        done(outcome);
    }
    bool Running() const { return static_cast<bool>(done_); }
    std::vector<std::string> started;
    std::vector<std::size_t> filesAtStart;

  private:
    const OutboxTest& test_;
    MailQueue::Done done_;
    std::function<void()> accepted_;
};

}  // namespace

TEST_F(OutboxTest, AMailComesBackAsWrittenOwnerOnlyAndEachDamagedPrefixIsRefused) {
    Outbox box(Dir());
    const OutboxMail added = box.Add(Request("Su estad\xEDstica"), true, 1765000000000);
    const auto loaded = box.Load();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, added.id);
    EXPECT_TRUE(loaded[0].report);
    EXPECT_EQ(loaded[0].created, 1765000000000);
    EXPECT_EQ(loaded[0].request.subject, "Su estad\xEDstica");
    // The body does not depend on the subject, so an empty one is enough to get the expected
    // lines.
    EXPECT_EQ(loaded[0].request.report, Request("").report);
    EXPECT_EQ(loaded[0].request.plainText, Request("").plainText);
    EXPECT_EQ(loaded[0].request.dnsServer, "127.0.0.1:5353");
    EXPECT_EQ(fs::status(Dir() / added.id).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);

    std::ifstream in(Dir() / added.id, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string whole = bytes.str();
    // Cuts run from 0, an empty file, to one byte short of the whole; the full length is left out
    // because it would be a valid mail.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const fs::path damaged = Dir() / ("0000000000000-cut-report.mail");
        std::ofstream(damaged, std::ios::binary) << whole.substr(0, cut);
        Outbox reader(Dir());
        const auto mails = reader.Load();
        // The one mail left is the intact one added above, so a damaged neighbour must not stop it
        // from loading.
        ASSERT_EQ(mails.size(), 1u) << "prefix of " << cut << " bytes was taken";
        EXPECT_TRUE(fs::exists(damaged.string() + ".bad")) << cut;
        // Left in place, this file would make the check above pass for the next cut even if that
        // one was not renamed.
        fs::remove(damaged.string() + ".bad");
    }
}

TEST_F(OutboxTest, OnlyTheNewestReportIsKeptAlertsAllStayAndTheBoundDropsReportsFirst) {
    // The bound is 4. Report 2 replaces report 1, leaving three mails, and alert 3 fills the box.
    // Alert 4 would make five, so report 2 goes; with no report left, alert 5 pushes out alert 1,
    // the oldest.
    Outbox box(Dir(), 4);
    std::vector<QString> logged;
    box.OnLog = [&](const QString& line) { logged.push_back(line); };
    box.Add(Request("alert 1"), false, 1000);
    box.Add(Request("report 1"), true, 2000);
    box.Add(Request("alert 2"), false, 3000);
    box.Add(Request("report 2"), true, 4000);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"alert 1", "alert 2", "report 2"}));
    box.Add(Request("alert 3"), false, 5000);
    box.Add(Request("alert 4"), false, 6000);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"alert 1", "alert 2", "alert 3", "alert 4"}))
        << "over the bound the report goes first";
    box.Add(Request("alert 5"), false, 7000);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"alert 2", "alert 3", "alert 4", "alert 5"}));
    // Three mails have left the box by now (report 1, report 2 and alert 1), but just two lines
    // are expected.
    EXPECT_EQ(logged.size(), 2u);
}

// On disk before the attempt, gone once accepted or when it never can be; kept when it may
// go again or when the program stopped it; and found again by the next program (a crash
// between the write and the answer loses nothing).
TEST_F(OutboxTest, TheQueueKeepsEveryMailOnDiskUntilItsEndIsKnown) {
    FakeClock clock;
    RecordingDispatch dispatch(*this);
    Outbox box(Dir());
    {
        MailQueue queue([&](MailRequest r, MailQueue::Done d) { return dispatch.Start(r, d); },
                        clock);
        queue.Box = &box;
        ASSERT_TRUE(queue.SubmitReport(Request("report"), nullptr));
        EXPECT_EQ(dispatch.filesAtStart.back(), 1u) << "written before the attempt";
        dispatch.End(OutcomeKind::Accepted);
        EXPECT_TRUE(Files().empty()) << "removed on acceptance";

        ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue.Busy(); }));
        queue.SubmitAlert(Request("alert 550"), nullptr);
        dispatch.End(OutcomeKind::Permanent);
        EXPECT_TRUE(Files().empty()) << "a permanent refusal is tried once";

        ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue.Busy(); }));
        queue.SubmitAlert(Request("alert 451"), nullptr);
        dispatch.End(OutcomeKind::Transient);
        ASSERT_EQ(box.Load().size(), 1u);
        EXPECT_EQ(box.Load()[0].attempts, 1);
        EXPECT_GT(box.Load()[0].nextTry, 0);

        ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue.Busy(); }));
        ASSERT_TRUE(queue.SubmitReport(Request("report in flight"), nullptr));
        // The program dies here: neither the dispatch nor the queue says another word.
    }
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"alert 451", "report in flight"}));

    RecordingDispatch next(*this);
    MailQueue queue([&](MailRequest r, MailQueue::Done d) { return next.Start(r, d); }, clock);
    queue.Box = &box;
    std::vector<bool> outcomes;
    queue.Replay([&](const MailOutcome& outcome) { outcomes.push_back(outcome.sent); });
    ASSERT_TRUE(next.Running()) << "sent at start, without waiting for a cycle";
    next.End(OutcomeKind::Accepted);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return next.Running(); }));
    // A stop: the mail in flight fails for now and stays for the next start.
    queue.StopStarting();
    next.End(OutcomeKind::Transient);
    EXPECT_EQ(next.started, (std::vector<std::string>{"alert 451", "report in flight"}));
    EXPECT_EQ(Subjects(), std::vector<std::string>{"report in flight"});
    EXPECT_EQ(queue.Unsent(), 1u) << "the stop's log line counts what waits for the next start";
    EXPECT_EQ(outcomes, (std::vector<bool>{true, false}));
}

// Polling stopped and started again in one run: mail still held in memory is not sent twice.
TEST_F(OutboxTest, AReplayLeavesOutWhatTheQueueStillHolds) {
    FakeClock clock;
    RecordingDispatch dispatch(*this);
    Outbox box(Dir());
    MailQueue queue([&](MailRequest r, MailQueue::Done d) { return dispatch.Start(r, d); }, clock);
    queue.Box = &box;
    queue.SubmitAlert(Request("alert 1"), nullptr);
    queue.SubmitAlert(Request("alert 2"), nullptr);
    // At this point alert 1 is in flight and alert 2 is waiting behind it, and both have files
    // that a replay could pick up again.
    queue.Replay(nullptr);
    dispatch.End(OutcomeKind::Accepted);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return dispatch.Running(); }));
    dispatch.End(OutcomeKind::Accepted);
    // Nothing signals that a duplicate will not come, so the event loop runs a little longer to
    // give one the chance to start and show up as a third entry.
    testsupport::RunEventLoopFor(50);
    EXPECT_EQ(dispatch.started, (std::vector<std::string>{"alert 1", "alert 2"}));
    EXPECT_TRUE(Files().empty());
}

// Accepted means gone: a crash while the server answers QUIT slowly must not send it again.
TEST_F(OutboxTest, AMailLeavesTheOutboxAtTheServersAcceptanceBeforeTheSessionEnds) {
    FakeClock clock;
    RecordingDispatch dispatch(*this);
    Outbox box(Dir());
    MailQueue queue([&](MailRequest r, MailQueue::Done d) { return dispatch.Start(r, d); }, clock);
    queue.Box = &box;
    int reportsAccepted = 0;
    queue.OnReportAccepted = [&] { ++reportsAccepted; };
    ASSERT_TRUE(queue.SubmitReport(Request("report"), nullptr));
    ASSERT_EQ(Files().size(), 1u);
    dispatch.Accept();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(reportsAccepted, 1);
    dispatch.End(OutcomeKind::Accepted);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue.Busy(); }));
    queue.SubmitAlert(Request("alert"), nullptr);
    dispatch.Accept();
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(reportsAccepted, 1) << "an alert is no report";
}

// What is past the three days a mail is tried for is not sent at start: it would arrive as news
// with today's date. Each drop is one line in the interface's words.
TEST_F(OutboxTest, AtStartMailAndDamagedFilesPastTheRetryHorizonAreDropped) {
    FakeClock clock;
    RecordingDispatch dispatch(*this);
    Outbox box(Dir());
    const qint64 now = clock.Now().toMSecsSinceEpoch();
    const qint64 day = 24 * 3600 * 1000;
    const OutboxMail old = box.Add(Request("ten days old"), true, now - 10 * day);
    box.Add(Request("two days old"), false, now - 2 * day);
    const auto bad = [&](const std::string& name, int daysAgo) {
        std::ofstream(Dir() / name) << "damaged";
        fs::last_write_time(Dir() / name,
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * daysAgo));
    };
    bad("old.mail.bad", 4);
    bad("recent.mail.bad", 1);
    std::vector<QString> log;
    box.OnLog = [&](const QString& line) { log.push_back(line); };
    MailQueue queue([&](MailRequest r, MailQueue::Done d) { return dispatch.Start(r, d); }, clock);
    queue.Box = &box;
    queue.OnLog = [&](const QString& line) { log.push_back(line); };
    queue.Replay(nullptr);
    EXPECT_EQ(dispatch.started, std::vector<std::string>{"two days old"});
    EXPECT_FALSE(fs::exists(Dir() / old.id));
    EXPECT_FALSE(fs::exists(Dir() / "old.mail.bad"));
    EXPECT_TRUE(fs::exists(Dir() / "recent.mail.bad"));
    const std::vector<QString> expected{
        LoadQText(texts::OutboxBadRemoved)
            .arg(QString::fromStdString((Dir() / "old.mail.bad").string()))
            .arg(3),
        LoadQText(texts::OutboxMailTooOld).arg(QString::fromStdString(old.id)).arg(3),
        LoadQText(texts::OutboxSendingNow).arg(1)};
    EXPECT_EQ(log, expected);
}
