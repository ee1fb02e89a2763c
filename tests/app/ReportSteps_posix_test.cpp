// The report's steps where eMule's files are POSIX ones: owners, groups and FIFOs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "app/ReportStepsFixture.h"
#include "support/TestSupport.h"

using namespace reportsteps;

// eMule's settings may belong to its own user (an amuled with group access): the one changed
// line leaves the file that user's, in the same inode, with its mode.
TEST_F(ReportStepsTest, SwitchingTheSignatureOnKeepsTheFilesOwnerGroupModeAndInode) {
    const std::filesystem::path file = emuleDir_ / "amule.conf";
    std::ofstream(file, std::ios::binary) << "[eMule]\nNick=x\nOnlineSignature=0\n";
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary) << "0\n0|0|0";
    const bool root = ::geteuid() == 0;
    // Ids of no one on this machine: owning a file needs no account.
    const uid_t owner = root ? 4242 : ::geteuid();
    const gid_t group = root ? 4343 : ::getegid();
    ASSERT_EQ(::chown(file.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    steps_.Collect(settings_, facts_);

    EXPECT_EQ(Contents(file), "[eMule]\nNick=x\nOnlineSignature=1\n");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_TRUE(facts_.Warnings.empty()) << Joined(facts_.Warnings);
    if (!root) {
        if (testsupport::InCi()) {
            FAIL() << "CI runs as root: another owner could not be tried";
        }
        GTEST_SKIP() << "not root: the file could only be given its own user's ids, so the "
                        "owner and group kept were this user's";
    }
}

// Files in eMule's directory are other programs' to make: a FIFO or a device where a file is
// expected is refused at once, and the cycle ends as it would without the file.
TEST_F(ReportStepsTest, OddFilesAreRefusedNotWaitedFor) {
    struct Case {
        const char* what;
        std::filesystem::path fifo;  // below the eMule directory
        bool cycleEnds;
    };
    const Case cases[] = {
        {"preferences.ini", "preferences.ini", false},
        {"onlinesig.dat", "onlinesig.dat", true},
        {"a download's part.met", "Temp/001.part.met", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(emuleDir_);
        std::filesystem::create_directories(emuleDir_ / "Temp");
        std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary) << "0\n0|0|0";
        const std::filesystem::path fifo = emuleDir_ / c.fifo;
        std::filesystem::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        facts_ = {};
        auto cycle = std::async(std::launch::async, [&] {
            steps_.Collect(settings_, facts_);
            steps_.Compose(facts_);
        });
        if (cycle.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the cycle waits on the FIFO";
            // A writer that comes and goes lets each blocked open go, so that the test ends.
            while (cycle.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    ::close(writer);
                }
            }
            continue;
        }
        try {
            cycle.get();
            EXPECT_FALSE(c.cycleEnds);
        } catch (const std::exception& error) {
            EXPECT_TRUE(c.cycleEnds) << error.what();
            EXPECT_NE(std::string(error.what()).find(fifo.string()), std::string::npos)
                << error.what();
        }
    }
}
