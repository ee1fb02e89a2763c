/*
 * Runs the whole alert watcher against a real directory tree, with the system clock and real file
 * changes. The usual path is WriteEmuleDir, StartWatching, then changes to the files made the way
 * eMule or aMule makes them, with the alerts collected in events_. The event loop has to run
 * between steps for the watcher to notice a change, so the tests wait on a condition when they
 * expect an event, and for a fixed time when they expect none.
 */
#include "app/core/alerts/AlertWatcher.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "emule/PartMetBuilder.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Truncates an existing file and writes into it, so the same file stays behind the name. That
// makes it serve as a rewrite in place, as opposed to a deletion and a new file.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Saving as eMule does: the new content under .backup, the old file deleted, the new one
// renamed over it, then a copy as .bak.
void SaveTheEmuleWay(const fs::path& partMet, const std::string& bytes) {
    const fs::path backup = partMet.string() + ".backup";
    WriteFile(backup, bytes);
    // From here until the rename no part.met exists under its name. A reading in that gap must not
    // count as a download gone.
    fs::remove(partMet);
    fs::rename(backup, partMet);
    fs::copy_file(partMet, partMet.string() + ".bak", fs::copy_options::overwrite_existing);
}

class AlertWatcherTest : public ::testing::Test {
  protected:
    // Only the path is set, not the directory: one test needs to start before eMule's directory
    // exists.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        emule_ = fs::path(dir_.path().toStdString()) / "eMule";
    }

    void WriteEmuleDir() {
        fs::create_directories(emule_ / "config");
        fs::create_directories(emule_ / "Temp");
        fs::create_directories(emule_ / "Incoming");
        // A relative TempDir, as seen in the wild, and IncomingDir with its separator.
        WriteFile(
            emule_ / "config" / "preferences.ini",
            "[eMule]\r\nTempDir=Temp\r\nIncomingDir=" + (emule_ / "Incoming").string() + "\\\r\n");
    }

    void StartWatching(AlertSettings settings) { watcher_.Start(emule_, settings, timings_); }

    std::size_t Count(AlertKind kind) const {
        return static_cast<std::size_t>(std::count_if(
            events_.begin(), events_.end(), [&](const AlertEvent& e) { return e.kind == kind; }));
    }

    QTemporaryDir dir_;
    fs::path emule_;
    AlertTimings timings_{50ms, 1500ms, 30s, 1h, 5min, 3s};
    std::vector<AlertEvent> events_;
    // Declared after events_, which its callback fills, so that the watcher is destroyed first and
    // cannot report into a vector already gone.
    AlertWatcher watcher_{SystemClock(), [this](const AlertEvent& e) { events_.push_back(e); }};
};

// Each test turns on just the kinds it checks, since several of them expect events_ to hold
// nothing else.
AlertSettings Only(bool completed, bool disconnected, bool silent) {
    return AlertSettings{completed, disconnected, silent, 1};
}

// eMule under Wine names its directories with drive letters: the watcher looks where the
// report looks, inside the prefix.
TEST_F(AlertWatcherTest, WineDrivePathsAreWatchedInsideThePrefix) {
    const fs::path prefix = fs::path(dir_.path().toStdString()) / "prefix";
    const fs::path emule = prefix / "drive_c" / "Program Files" / "eMule";
    fs::create_directories(prefix / "dosdevices");
    fs::create_directories(emule / "Temp");
    fs::create_directories(emule / "Incoming");
    // Wine maps a drive letter through a link of that name in dosdevices. The target is relative
    // to the link's own directory, so it leads to prefix/drive_c.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    WriteFile(emule / "config" / "preferences.ini",
              "[eMule]\r\nTempDir=C:\\Program Files\\eMule\\Temp\r\n"
              "IncomingDir=C:\\PROGRAM FILES\\eMule\\Incoming\\\r\n");
    const AlertPlaces places = ReadAlertPlaces(emule);
    EXPECT_EQ(places.incomingDir, emule / "Incoming");
    EXPECT_EQ(places.tempDirs, std::vector<fs::path>{emule / "Temp"});
}

TEST_F(AlertWatcherTest, SavesAreNoEventsACompletionIsOneACancelIsNone) {
    WriteEmuleDir();
    const fs::path temp = emule_ / "Temp";
    WriteFile(temp / "001.part.met", PartMet('\x01', "Canción.avi", 1234));
    WriteFile(temp / "002.part.met", PartMet('\x02', "cancelada.avi", 99));
    StartWatching(Only(true, false, false));

    for (int save = 0; save < 3; ++save) {
        SaveTheEmuleWay(temp / "001.part.met", PartMet('\x01', "Canción.avi", 1234));
        SaveTheEmuleWay(temp / "002.part.met", PartMet('\x02', "cancelada.avi", 99));
        testsupport::RunEventLoopFor(100);
    }
    // Time for a late notice of the last save to come through before the check that nothing was
    // reported.
    testsupport::RunEventLoopFor(300);
    EXPECT_TRUE(events_.empty());

    // The finished file goes in before the part.met is removed, and with the 1234 bytes that one
    // gives, so that the completion can be matched when the loss is noticed.
    WriteFile(emule_ / "Incoming" / "Canción.avi", std::string(1234, 'x'));
    fs::remove(temp / "001.part.met");
    fs::remove(temp / "001.part.met.bak");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !events_.empty(); }, 10000));
    EXPECT_EQ(events_[0].kind, AlertKind::Completed);
    EXPECT_EQ(events_[0].downloadName, QStringLiteral("Canción.avi"));

    fs::remove(temp / "002.part.met");
    fs::remove(temp / "002.part.met.bak");
    // A cancel gives nothing to wait for, so the loop runs for a fixed time and the count must
    // still be one.
    testsupport::RunEventLoopFor(2500);
    EXPECT_EQ(events_.size(), 1u);
}

// eMule started after this program: nothing of its directory exists yet; later its
// directories appear, and then one is replaced by another of the same name.
TEST_F(AlertWatcherTest, DirectoriesThatAppearLaterOrAreReplacedAreWatched) {
    StartWatching(Only(true, false, false));
    EXPECT_TRUE(watcher_.Watching());
    // The directory eMule will have does not exist yet, so its parent is watched: the creation
    // shows there.
    EXPECT_TRUE(watcher_.WatchedPaths().contains(dir_.path()));

    WriteEmuleDir();
    testsupport::RunEventLoopFor(200);
    WriteFile(emule_ / "Temp" / "001.part.met", PartMet('\x01', "uno.avi", 10));
    // The download has to be known before its part.met is removed. Without this pause the watcher
    // might never have seen it, and there would be no departure to report.
    testsupport::RunEventLoopFor(200);
    ASSERT_TRUE(
        watcher_.WatchedPaths().contains(QString::fromStdString((emule_ / "Temp").string())));
    WriteFile(emule_ / "Incoming" / "uno.avi", std::string(10, 'x'));
    fs::remove(emule_ / "Temp" / "001.part.met");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(AlertKind::Completed) == 1; }, 10000));

    // The replacement is filled under another name and then renamed into place, so the path stays
    // the same while the directory behind it changes. A watch still tied to the old directory, now
    // Temp.old, would miss the removal of 002.part.met.
    const fs::path fresh = emule_ / "Temp.new";
    fs::create_directories(fresh);
    WriteFile(fresh / "002.part.met", PartMet('\x02', "dos.avi", 20));
    fs::rename(emule_ / "Temp", emule_ / "Temp.old");
    fs::rename(fresh, emule_ / "Temp");
    testsupport::RunEventLoopFor(200);
    WriteFile(emule_ / "Incoming" / "dos.avi", std::string(20, 'x'));
    fs::remove(emule_ / "Temp" / "002.part.met");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(AlertKind::Completed) == 2; }, 10000));
    EXPECT_EQ(events_[1].downloadName, QStringLiteral("dos.avi"));
}

// eMule rewrites onlinesig.dat in place, aMule deletes and creates it: both are rewrites, and
// when they stop for the delay that is one silence.
TEST_F(AlertWatcherTest, RewritesInPlaceOrByReplacementKeepTheSilenceAway) {
    WriteEmuleDir();
    const fs::path signature = emule_ / "onlinesig.dat";
    WriteFile(signature, "1|S|10.0.0.1|4661\n0.0|0.0|0");
    StartWatching(Only(false, true, true));
    // Twenty rewrites 200 ms apart, about four seconds, alternating between the two ways of
    // saving.
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0) {
            WriteFile(signature, "1|S|10.0.0.1|4661\n0.0|0.0|0");
        } else {
            // The file is missing for a moment here, which must count neither as a silence nor as
            // a disconnection; the last check covers the latter.
            fs::remove(signature);
            WriteFile(signature, "1|S|10.0.0.1|4661\n0.0|0.0|0\n");
        }
        testsupport::RunEventLoopFor(200);
    }
    EXPECT_TRUE(events_.empty());
    // Nothing writes the file any more, so the silence has to be reported within the ten seconds
    // allowed.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(AlertKind::Silent) == 1; }, 10000));

    WriteFile(signature, "1|S|10.0.0.1|4661\n0.0|0.0|0");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(AlertKind::Responding) == 1; }, 10000));
    EXPECT_EQ(Count(AlertKind::Disconnected), 0u);
}

}  // namespace
