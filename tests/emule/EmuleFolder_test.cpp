/*
 * Checks which directory is taken for eMule's: a folder counts when it holds one of the client's
 * files as a regular file, and the first such folder in the caller's order is proposed. One table
 * builds the folders below a temporary root, each is tested alone, and the collected list is then
 * searched in different orders.
 */
#include "emule/EmuleFolder.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/NativePath.h"

namespace {

// Each place holds what its name says; only the places with one of eMule's files as a
// regular file count, whatever the user's name is written in.
TEST(EmuleFolderTest, TheFirstPlaceHoldingEmulesFilesIsProposed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = NativePath(dir.path());
    const struct {
        const char* folder;
        const char* file;  // nullptr: the folder stays empty
        bool holds;
    } places[] = {
        {"empty", nullptr, false},
        {"a directory named like the settings", "config/preferences.ini/", false},
        {"other files only", "config/ipfilter.dat", false},
        {"Jos\u00e9 eMule", "config/preferences.ini", true},
        {"\u042e\u043b\u0438\u044f", "onlinesig.dat", true},
        {"flat", "preferences.ini", true},
        {"aMule", "amule.conf", true},
    };
    std::vector<std::filesystem::path> all;
    for (const auto& place : places) {
        SCOPED_TRACE(place.folder);
        const std::filesystem::path folder = root / PathFromUtf8(place.folder);
        std::filesystem::create_directories(folder);
        if (place.file != nullptr) {
            const std::filesystem::path file = folder / PathFromUtf8(place.file);
            std::filesystem::create_directories(file.parent_path());
            // A trailing slash in the table asks for a directory of that name, so that a test for
            // mere existence would wrongly accept it.
            if (std::string(place.file).ends_with('/')) {
                std::filesystem::create_directories(file);
            } else {
                std::ofstream(file) << "[eMule]\n";
            }
        }
        EXPECT_EQ(HoldsEmuleFiles(folder), place.holds);
        all.push_back(folder);
    }
    EXPECT_EQ(FirstEmuleFolder(all), root / PathFromUtf8("Jos\u00e9 eMule"));
    // With the fourth and fifth places swapped the answer changes too: the list's order decides,
    // not the kind of file found.
    EXPECT_EQ(FirstEmuleFolder({all[0], all[1], all[4], all[3]}),
              root / PathFromUtf8("\u042e\u043b\u0438\u044f"));
    EXPECT_EQ(FirstEmuleFolder({all[0], all[1], all[2]}), std::nullopt);
    EXPECT_EQ(FirstEmuleFolder({}), std::nullopt);
}

}  // namespace
