/*
 * Runs StatusOf, MakeOwnerOnlyFile and OthersMayAccess against real files, since sizes, times,
 * inodes and permissions come from the file system itself. Write prepares a file's bytes, a call
 * under test acts on it or looks at it, and a fresh StatusOf shows the outcome. NowNs gives the
 * program's clock, against which the reported times are held. Each test works in its own
 * QTemporaryDir, removed when the test ends, so no test depends on another's files.
 */
#include "platform/FileStatus.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/NativePath.h"

namespace fs = std::filesystem;

namespace {

// Truncates a file that exists instead of replacing it, so its inode stays; the identity test
// relies on this. The stream is a temporary, closed at the end of the statement, so the bytes are
// in the file before the next StatusOf.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TEST(FileStatus, TellsKindSizeAndTimesOfWhatIsThere) {
    QTemporaryDir dir;
    const fs::path root = NativePath(dir.path());
    // Taken before the write and set five seconds back, so a file system clock slightly behind the
    // program's does not fail the test.
    const std::int64_t before = NowNs() - 5'000'000'000;
    Write(root / "file", "12345");
    const std::optional<FileStatus> file = StatusOf(root / "file");
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->regular);
    EXPECT_FALSE(file->directory);
    EXPECT_EQ(file->size, 5u);
    // The clock of the file system against the program's: a few seconds apart at most.
    EXPECT_GT(file->modifiedNs, before);
    EXPECT_LT(file->modifiedNs, NowNs() + 5'000'000'000);
    EXPECT_GT(file->changedNs, before);

    const std::optional<FileStatus> folder = StatusOf(root);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->directory);
    EXPECT_FALSE(folder->regular);

    EXPECT_FALSE(StatusOf(root / "missing"));
    EXPECT_FALSE(StatusOf(fs::path()));
}

// The identity of a file is kept by a rewrite in place and lost when another file takes its
// name: the watcher of eMule's files tells the two apart.
TEST(FileStatus, AFileKeepsItsIdentityUntilAnotherTakesItsName) {
    QTemporaryDir dir;
    const fs::path root = NativePath(dir.path());
    Write(root / "file", "first");
    Write(root / "other", "other");
    const FileStatus first = *StatusOf(root / "file");
    EXPECT_NE(first.inode, StatusOf(root / "other")->inode);

    // Lets the file system's clock move on: two writes within one of its ticks could carry the
    // same time, and the later one would not compare as greater.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Write(root / "file", "rewritten");
    const FileStatus rewritten = *StatusOf(root / "file");
    EXPECT_EQ(rewritten.device, first.device);
    EXPECT_EQ(rewritten.inode, first.inode);
    EXPECT_EQ(rewritten.size, 9u);
    EXPECT_GT(rewritten.modifiedNs, first.modifiedNs);

    // Read before the rename, as the name "other" is gone afterwards; its inode is then expected
    // under the name "file".
    const FileStatus other = *StatusOf(root / "other");
    fs::rename(root / "other", root / "file");
    const FileStatus replaced = *StatusOf(root / "file");
    EXPECT_NE(replaced.inode, first.inode);
    EXPECT_EQ(replaced.inode, other.inode);
}

// A secret's file is made when missing and kept from others; what it held stays.
TEST(FileStatus, AnOwnerOnlyFileIsMadeOrNarrowedAndKeepsItsContent) {
    QTemporaryDir dir;
    const fs::path root = NativePath(dir.path());
    std::error_code error;

    ASSERT_EQ(MakeOwnerOnlyFile(root / "new.ini"), 0);
    EXPECT_EQ(StatusOf(root / "new.ini")->size, 0u);
    EXPECT_FALSE(OthersMayAccess(root / "new.ini", error));
    EXPECT_FALSE(error);

    Write(root / "wide.ini", "[x]\n");
    // Starts from mode 0744, readable by group and others, so there is access to take away.
    fs::permissions(root / "wide.ini",
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(MakeOwnerOnlyFile(root / "wide.ini"), 0);
    EXPECT_FALSE(OthersMayAccess(root / "wide.ini", error));
    // The four bytes of "[x]\n" are still there: narrowing the permissions did not truncate the
    // file.
    EXPECT_EQ(StatusOf(root / "wide.ini")->size, 4u);

    EXPECT_NE(MakeOwnerOnlyFile(root / "missing" / "x.ini"), 0);
    // The answer is dropped on purpose: with no file to look at, the error alone tells what
    // happened.
    OthersMayAccess(root / "missing.ini", error);
    EXPECT_TRUE(error);
}
