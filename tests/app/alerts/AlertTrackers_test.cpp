/*
 * Turns readings of eMule's files into alert events and checks which ones come out: one tracker
 * takes online signature values, the other takes sets of part.met downloads. Both run on a fake
 * clock, so waits of minutes or hours pass inside Advance, and both report through a callback that
 * appends to events_. The signature tests call Configure, then Start with the first reading, then
 * Rewritten for each later one. The download tests change real files in a temporary directory,
 * hand a fresh reading to Update, and use IncomingChanged for files that arrive afterwards.
 */
#include "app/core/alerts/AlertTrackers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/FakeClock.h"
#include "emule/PartMetBuilder.h"
#include "emule/PartMetFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The second and third fields are the ones the events carry on as serverName and serverAddress.
OnlineSignatureValues Connected(const std::string& server) {
    return OnlineSignatureValues{"1", server, "10.0.0.1", "4661", "1.0", "2.0", "3"};
}
OnlineSignatureValues Disconnected() {
    return OnlineSignatureValues{"0", "", "", "", "0.0", "0.0", "0"};
}

class SignatureTrackerTest : public ::testing::Test {
  protected:
    // Both kinds of event, disconnection and silence, share the one delay of five minutes.
    void SetUp() override { tracker_.Configure(true, true, 5min); }

    // eMule rewriting its signature every five seconds for |span|.
    void RunFor(std::chrono::milliseconds span, const OnlineSignatureValues& values) {
        // The clock moves before each rewrite, so the first one comes 5 s after the call and the
        // last one at its end. A span of 4min + 50s gives 58 rewrites; one that is no multiple of
        // 5 s is rounded up.
        for (auto left = span; left > 0ms; left -= 5s) {
            clock_.Advance(5s);
            tracker_.Rewritten(values);
        }
    }

    std::vector<AlertKind> Kinds() const {
        std::vector<AlertKind> kinds;
        for (const AlertEvent& event : events_) {
            kinds.push_back(event.kind);
        }
        return kinds;
    }

    FakeClock clock_;
    std::vector<AlertEvent> events_;
    // Declared after clock_ and events_, which it uses, so that it is destroyed before them.
    SignatureTracker tracker_{clock_, [this](const AlertEvent& e) { events_.push_back(e); }};
};

TEST_F(SignatureTrackerTest, ADropShorterThanTheDelayIsNothingALongOneIsMailedBothWays) {
    tracker_.Start(Connected("Servidor A"));
    RunFor(1min, Connected("Servidor A"));
    // The first disconnected rewrite comes 5 s in and the next connected one 4min + 50s after
    // that, so the outage ends ten seconds before the delay would.
    RunFor(4min + 50s, Disconnected());  // a server change, a quick reconnect
    RunFor(1min, Connected("Servidor B"));
    EXPECT_TRUE(events_.empty());

    // RunFor advances 5 s before its first rewrite, so this is the moment the tracker first sees
    // the loss.
    const QDateTime lost = clock_.Now().addSecs(5);
    RunFor(6min, Disconnected());
    ASSERT_EQ(Kinds(), std::vector<AlertKind>{AlertKind::Disconnected});
    EXPECT_EQ(events_[0].when, lost);  // when it happened, not when the delay ran out
    // The disconnected values have an empty server name, so the event has to name the last server
    // that was connected.
    EXPECT_EQ(events_[0].serverName, "Servidor B");

    RunFor(10s, Connected("Servidor C"));
    ASSERT_EQ(Kinds(), (std::vector{AlertKind::Disconnected, AlertKind::Reconnected}));
    EXPECT_EQ(events_[1].serverName, "Servidor C");
    EXPECT_EQ(events_[1].serverAddress, "10.0.0.1");

    RunFor(10min, Connected("Servidor C"));  // unchanged rewrites are no events
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(SignatureTrackerTest, StartingDisconnectedOrAnUnreadableFileIsNoChange) {
    tracker_.Start(Disconnected());
    // Twenty minutes is four times the delay, yet no connection was lost here, because the tracker
    // started without one. The connection that follows is silent too: no loss was reported that it
    // could end.
    RunFor(20min, Disconnected());
    tracker_.Rewritten(std::nullopt);
    RunFor(1min, Connected("S"));
    EXPECT_TRUE(events_.empty());
}

TEST_F(SignatureTrackerTest, SilenceAfterTwoRewritesIsMailedOnceAndSoIsTheReturn) {
    tracker_.Start(Connected("S"));
    RunFor(1min, Connected("S"));
    const QDateTime lastRewrite = clock_.Now();
    // The silence counts from the last rewrite: nothing at 4min + 59s, the event at exactly 5min,
    // dated back to that rewrite.
    clock_.Advance(4min + 59s);
    EXPECT_TRUE(events_.empty());
    clock_.Advance(1s);
    ASSERT_EQ(Kinds(), std::vector<AlertKind>{AlertKind::Silent});
    EXPECT_EQ(events_[0].when, lastRewrite);
    clock_.Advance(2h);
    EXPECT_EQ(events_.size(), 1u);

    // A span of 5 s is a single rewrite, which is enough to end a reported silence.
    RunFor(5s, Connected("S"));
    EXPECT_EQ(Kinds(), (std::vector{AlertKind::Silent, AlertKind::Responding}));
}

// A stale file of a client that is not running, touched once, is no silence to mail.
TEST_F(SignatureTrackerTest, OneRewriteDoesNotArmTheSilence) {
    // Start does not count as a rewrite. With the one that follows there is a single rewrite, so
    // even three hours without another report nothing.
    tracker_.Start(Connected("S"));
    RunFor(5s, Connected("S"));
    clock_.Advance(3h);
    EXPECT_TRUE(events_.empty());
}

TEST_F(SignatureTrackerTest, OnlyTheEnabledEventsAreWatched) {
    tracker_.Configure(false, false, 5min);
    tracker_.Start(Connected("S"));
    RunFor(1min, Connected("S"));
    // With the flags on, this outage and the hour without rewrites after it would each give an
    // event.
    RunFor(10min, Disconnected());
    clock_.Advance(1h);
    EXPECT_TRUE(events_.empty());
}

class DownloadTrackerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        temp_ = fs::path(dir_.path().toStdString()) / "Temp";
        incoming_ = fs::path(dir_.path().toStdString()) / "Incoming";
        fs::create_directories(temp_);
        fs::create_directories(incoming_);
        tracker_.Configure(1min);
        WriteBytes(temp_ / "001.part.met", PartMet('\x01', "uno.avi", 10));
        WriteBytes(temp_ / "002.part.met", PartMet('\x02', "dos.avi", 20));
        // The baseline: what is already there at the start is known and gives no event.
        tracker_.Start(Read());
    }

    // What the tracker knows goes into the reading, so that a part.met caught half-written keeps
    // its earlier entry and does not look like a download gone.
    DownloadSet Read() { return ReadDownloadSet({temp_}, tracker_.Known(), reader_); }
    void Arrive(const std::string& name, std::size_t size) {
        std::ofstream(incoming_ / name, std::ios::binary) << std::string(size, 'x');
    }

    QTemporaryDir dir_;
    fs::path temp_, incoming_;
    TPartMetFile reader_;
    FakeClock clock_;
    std::vector<AlertEvent> events_;
    DownloadTracker tracker_{clock_, [this](const AlertEvent& e) { events_.push_back(e); }};
};

TEST_F(DownloadTrackerTest, GoneWithItsFileInIncomingIsACompletionWithoutItACancel) {
    // The file is in place before Update runs, so the completion is reported in that same call,
    // without waiting.
    Arrive("uno.avi", 10);
    fs::remove(temp_ / "001.part.met");
    fs::remove(temp_ / "002.part.met");  // cancelled: nothing arrives
    tracker_.Update(Read(), incoming_);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].kind, AlertKind::Completed);
    EXPECT_EQ(events_[0].downloadName, QStringLiteral("uno.avi"));
    EXPECT_EQ(events_[0].downloadSize, 10u);
    EXPECT_EQ(events_[0].when, clock_.Now());

    // The configured wait runs out here, and the download without a file is given up with no
    // event.
    clock_.Advance(1min);
    EXPECT_EQ(tracker_.Unresolved(), 0u);
    Arrive("dos.avi", 20);  // too late to be that download
    tracker_.IncomingChanged(incoming_);
    EXPECT_EQ(events_.size(), 1u);
}

// A name already taken in incoming gets a clash counter: aMule's starts at (0), eMule's at (1).
TEST_F(DownloadTrackerTest, ACompletedFileRenamedForAClashStillCompletesTheDownload) {
    Arrive("uno(0).avi", 10);
    Arrive("dos(1).avi", 20);
    fs::remove(temp_ / "001.part.met");
    fs::remove(temp_ / "002.part.met");
    tracker_.Update(Read(), incoming_);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].downloadName, QStringLiteral("uno.avi"));
    EXPECT_EQ(events_[1].downloadName, QStringLiteral("dos.avi"));
}

TEST_F(DownloadTrackerTest, AFileArrivingWithinTheWaitCompletesTheDownload) {
    fs::remove(temp_ / "002.part.met");
    tracker_.Update(Read(), incoming_);
    EXPECT_TRUE(events_.empty());
    clock_.Advance(30s);
    // One byte short of the 20 the part.met gives. The size has to match, or a copy in progress
    // would be reported as complete.
    Arrive("dos.avi", 19);  // still being copied
    tracker_.IncomingChanged(incoming_);
    EXPECT_TRUE(events_.empty());
    Arrive("dos.avi", 20);
    tracker_.IncomingChanged(incoming_);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].downloadName, QStringLiteral("dos.avi"));
}

// The save dance, a move to another number and a download started later are no events.
TEST_F(DownloadTrackerTest, TheSameHashUnderAnotherNumberNeverLeft) {
    // A matching file lies ready in incoming, so taking the renumbered download for one that left
    // would show up as a completion.
    Arrive("uno.avi", 10);
    fs::rename(temp_ / "001.part.met", temp_ / "007.part.met");
    WriteBytes(temp_ / "003.part.met", PartMet('\x03', "tres.avi", 30));
    tracker_.Update(Read(), incoming_);
    clock_.Advance(5min);
    EXPECT_TRUE(events_.empty());
    // The two downloads from SetUp, one of them under its new number, and the one just added.
    EXPECT_EQ(tracker_.Known().size(), 3u);
}

}  // namespace
