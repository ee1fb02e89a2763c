#include "platform/FileHandle.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/NativePath.h"

namespace fs = std::filesystem;

namespace {

fs::path Root(const QTemporaryDir& dir) {
    return NativePath(dir.path());
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Listed(OpenDirectory& directory, const std::string& suffix) {
    std::vector<std::string> names;
    directory.ListRegularFiles(
        [&suffix](NativeNameView name) {
            return PathToQString(fs::path(NativeName(name)))
                .endsWith(QString::fromStdString(suffix));
        },
        [&names](NativeNameView name) {
            names.push_back(PathToQString(fs::path(NativeName(name))).toStdString());
        });
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Regular files and links to them are listed; directories, dangling links and names the
// caller does not want are not.
TEST(FileHandle, ADirectoryListsItsRegularFilesThatTheCallerWants) {
    QTemporaryDir dir;
    const fs::path root = Root(dir);
    Write(root / "a.part.met", "a");
    Write(root / "b.part.met", "b");
    Write(root / "c.txt", "c");
    fs::create_directory(root / "d.part.met");
    std::error_code linkError;
    fs::create_symlink(root / "a.part.met", root / "link.part.met", linkError);
    fs::create_symlink(root / "gone", root / "dangling.part.met", linkError);

    OpenDirectory directory(root);
    ASSERT_TRUE(directory.IsOpen());
    std::vector<std::string> expected = {"a.part.met", "b.part.met"};
    if (!linkError) {
        expected.push_back("link.part.met");
    }
    EXPECT_EQ(Listed(directory, ".part.met"), expected);

    EXPECT_FALSE(OpenDirectory(root / "missing").IsOpen());
    EXPECT_FALSE(OpenDirectory(root / "c.txt").IsOpen());
}

// Whole files of any size are read, by path or by name within an open directory; a bound
// smaller than the file is a failed read, a directory is no regular file.
TEST(FileHandle, ReadsWholeFilesWithinTheirBound) {
    QTemporaryDir dir;
    const fs::path root = Root(dir);
    const struct {
        std::size_t size;
        std::uintmax_t bound;
        bool read;
    } cases[] = {
        {0, kNoReadLimit, true}, {1, kNoReadLimit, true}, {70000, kNoReadLimit, true},
        {70000, 70000, true},    {70001, 70000, false},   {5, 4, false},
    };
    OpenDirectory directory(root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(i * 7 + 1);
        }
        Write(root / "file.bin", bytes);
        for (const bool byName : {false, true}) {
            FileHandle file = byName ? FileHandle(directory, fs::path("file.bin").native())
                                     : FileHandle(root / "file.bin");
            ASSERT_TRUE(file.IsOpenRegularFile());
            std::string buffer = "left over";
            EXPECT_EQ(file.ReadAll(buffer, c.bound), c.read);
            if (c.read) {
                EXPECT_EQ(buffer, bytes);
            }
        }
    }
    fs::create_directory(root / "sub");
    FileHandle sub(directory, fs::path("sub").native());
    EXPECT_FALSE(sub.IsOpenRegularFile());
    EXPECT_FALSE(FileHandle(root / "missing").IsOpenRegularFile());
}

// eMule replaces and removes its files while they are read: an open file stands in the way of
// neither, and still reads what it held.
TEST(FileHandle, AnOpenFileCanBeReplacedAndRemovedMeanwhile) {
    QTemporaryDir dir;
    const fs::path root = Root(dir);
    Write(root / "onlinesig.dat", "old");
    FileHandle reading(root / "onlinesig.dat");
    ASSERT_TRUE(reading.IsOpenRegularFile());
    Write(root / "new.dat", "new");
    std::error_code error;
    fs::rename(root / "onlinesig.dat", root / "moved.dat", error);
    EXPECT_FALSE(error) << error.message();
    fs::remove(root / "moved.dat", error);
    EXPECT_FALSE(error) << error.message();
    std::string buffer;
    EXPECT_TRUE(reading.ReadAll(buffer, kNoReadLimit));
    EXPECT_EQ(buffer, "old");
}
