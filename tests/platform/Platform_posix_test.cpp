// The POSIX side's own sources of facts: the environment and the C library.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/SessionStart.h"
#include "platform/StopSignals.h"
#include "platform/TimeZone.h"
#include "platform/UserFolders.h"
#include "support/TestSupport.h"

namespace {

// Sets an environment variable for one scope, then puts back what was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
        tzset();
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
        tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

// Summer time and zones west of Greenwich and off the hour, as the zone rules have them.
TEST(PlatformPosix, TheTimeZoneOffsetFollowsTheZoneAndTheSeason) {
    const struct {
        const char* zone;
        time_t when;
        long seconds;
    } cases[] = {
        {"UTC0", 1700000000, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1700000000, 3600},  // November
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1690000000, 7200},  // July
        {"EST5EDT,M3.2.0,M11.1.0", 1700000000, -5 * 3600},
        {"<+0530>-5:30", 1700000000, 5 * 3600 + 1800},
        {"<-0330>3:30", 1690000000, -(3 * 3600 + 1800)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedEnv zone("TZ", c.zone);
        EXPECT_EQ(LocalOffsetFromUtc(c.when).count(), c.seconds);
    }
}

// The XDG rules: an absolute $XDG_STATE_HOME, else ~/.local/state; a relative one is ignored.
TEST(PlatformPosix, TheStateFolderFollowsTheXdgRules) {
    const ScopedEnv home("HOME", "/home/someone");
    const struct {
        const char* state;
        const char* expected;
    } cases[] = {
        {"/var/state", "/var/state/tolvane"},
        {"relative/state", "/home/someone/.local/state/tolvane"},
        {nullptr, "/home/someone/.local/state/tolvane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state ? c.state : "(unset)");
        const ScopedEnv state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(UserStateFolder(), c.expected);
    }
}

// A stop signal reaches the program through its event loop, with its number, and no longer
// ends it.
TEST(PlatformPosix, StopSignalsArriveThroughTheEventLoop) {
    for (const int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        StopSignals stops;
        ASSERT_TRUE(stops.Watching());
        std::optional<int> heard;
        stops.OnStop = [&heard](int signal) { heard = signal; };
        ASSERT_EQ(raise(number), 0);
        EXPECT_FALSE(heard);  // not inside the signal's delivery
        EXPECT_TRUE(testsupport::WaitUntil([&heard] { return heard.has_value(); }));
        EXPECT_EQ(heard, number);
    }
}

// The replacing file is made with mode 0600 whatever the umask, and keeps it after the rename.
TEST(PlatformPosix, AnAtomicReplaceLeavesAFileOfMode0600) {
    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "f";
    std::ofstream(file) << "old";
    std::filesystem::permissions(file, std::filesystem::perms::all);
    std::filesystem::path failed;
    ASSERT_EQ(WriteFileAtomically(file, "new", FileSync::Deferred, failed), 0);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The desktop's autostart entry starts the program in the tray, its path quoted as desktop
// entries quote Exec (a '"', '`', '$' or '\\' escaped); removed, it is gone.
TEST(PlatformPosix, StartingWithTheSessionIsAnXdgAutostartEntry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ScopedEnv config("XDG_CONFIG_HOME", dir.path().toLocal8Bit().constData());
    const std::filesystem::path entry =
        std::filesystem::path(dir.path().toStdString()) / "autostart" / "tolvane.desktop";
    ASSERT_EQ(WriteSessionStart(QStringLiteral("/opt/To$l \"v\"/tolvane")), std::nullopt);
    EXPECT_TRUE(SessionStartEnabled());
    EXPECT_EQ(SessionStartPlace().toStdString(), entry.string());
    std::ifstream file(entry);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_NE(text.find("Exec=\"/opt/To\\$l \\\"v\\\"/tolvane\" --tray\n"), std::string::npos)
        << text;
    EXPECT_EQ(RemoveSessionStart(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(SessionStartEnabled());
}
