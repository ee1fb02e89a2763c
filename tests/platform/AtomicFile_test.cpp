#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileStatus.h"

namespace fs = std::filesystem;

namespace {

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t EntriesIn(const fs::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

}  // namespace

// Both kinds replace the file whole, private to its owner, and leave nothing else behind.
TEST(AtomicFile, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    for (const FileSync sync : {FileSync::Durable, FileSync::Deferred}) {
        QTemporaryDir dir;
        const fs::path file = fs::path(dir.path().toStdString()) / "state.json";
        std::ofstream(file) << "old contents, longer than the new ones";
        fs::path failed;
        ASSERT_EQ(WriteFileAtomically(file, "new", sync, failed), 0);
        EXPECT_EQ(Contents(file), "new");
        std::error_code error;
        EXPECT_FALSE(OthersMayAccess(file, error));
        EXPECT_FALSE(error);
        EXPECT_EQ(EntriesIn(file.parent_path()), 1u);
    }
}

// A step that fails says which and why, and the old file stays as it was: no temporary file is
// left where it could not be made, nor beside a target that could not be replaced.
TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNamesWhatFailed) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    fs::path failed;
    EXPECT_EQ(WriteFileAtomically(root / "missing" / "state.json", "x", FileSync::Deferred, failed),
              ENOENT);
    EXPECT_EQ(failed.parent_path(), root / "missing");

    // A directory in the file's place cannot be renamed over.
    const fs::path taken = root / "taken";
    fs::create_directories(taken / "inside");
    const int error = WriteFileAtomically(taken, "x", FileSync::Durable, failed);
    EXPECT_TRUE(error == EISDIR || error == ENOTEMPTY || error == EEXIST) << error;
    EXPECT_EQ(failed, taken);
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(EntriesIn(root), 1u);
}
