/*
 * Checks that the report's download history survives a save and a load unchanged, and that a file
 * which cannot be used yields no history and one note. The tests write either through SaveHistory
 * or by hand as raw JSON, then compare what LoadHistory returns and the notes it passes to its
 * callback. The rest covers a path that cannot be written and the choice of the default path from
 * the environment.
 */
#include "app/core/DownloadHistory.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DownloadHistoryTest : public ::testing::Test {
  protected:
    // The "tolvane" directory is not created here: a save has to make it, and a test that writes
    // the file by hand makes it first.
    fs::path File() const {
        return fs::path(dir_.path().toStdString()) / "tolvane" / "downloads.json";
    }
    std::optional<statusreport::ReportHistory> Load() {
        // Clearing first makes notes_ hold the notes of the latest load alone.
        notes_.clear();
        return LoadHistory(File(), [this](const QString& note) { notes_.push_back(note); });
    }
    QTemporaryDir dir_;
    std::vector<QString> notes_;
};

TEST_F(DownloadHistoryTest, WhatIsSavedLoadsBackWhole) {
    statusreport::ReportHistory history;
    history.time = 1765900000;
    // Counts beyond what a double holds exactly: read through one, 18000000000000000001 would come
    // back as 18000000000000000000. That is why the file keeps them as quoted digits.
    history.downloads = {
        {"AB",
         {18000000000000000001ull, 2, QString::fromUtf8("\u30C6\"x.iso"), 18000000000000000002ull}},
        {"CD", {0, 0, QStringLiteral("b.zip"), 1}},
        // Every byte JSON must escape, and text beyond the first plane.
        {"EF", {7, 1, QString::fromUtf8("a\\b\n\x01\t\x1F/\u00e9\U0001F600"), 9}}};
    ASSERT_EQ(SaveHistory(File(), history), std::nullopt);
    EXPECT_EQ(Load(), history);
    EXPECT_TRUE(notes_.empty());

    // Thousands of downloads: the file is written a piece at a time, and no piece may lose or
    // split an entry.
    history.downloads.clear();
    // The number is padded to 32 hexadecimal digits, so the entries are already in hash order and
    // the loaded history can be compared as it is.
    for (int i = 0; i < 3000; ++i) {
        const std::string hash = QStringLiteral("%1").arg(i, 32, 16, QChar('0')).toStdString();
        history.downloads.push_back(
            {hash,
             {static_cast<std::uint64_t>(i) * 1000, i % 3,
              QString::fromUtf8("Pel\u00edcula \"%1\".avi").arg(i), 5000000ull + i}});
    }
    ASSERT_EQ(SaveHistory(File(), history), std::nullopt);
    EXPECT_EQ(Load(), history);
    EXPECT_GT(fs::file_size(File()), 3u * 64 * 1024);
}

TEST_F(DownloadHistoryTest, AMissingDamagedOrForeignFileIsIgnoredWithANote) {
    // No content means that no file is written at all. The last count, 18446744073709551616, is 2
    // to the 64th, one more than an unsigned 64-bit integer can hold.
    const struct {
        const char* what;
        std::optional<std::string> content;
    } cases[] = {
        {"missing", std::nullopt},
        {"not JSON", std::string("{\"version\":1,\"time\":\"12")},
        {"another version", std::string(R"({"version":7,"time":"1","downloads":{}})")},
        {"a count that is not a number",
         std::string(R"({"version":1,"time":"1","downloads":{"AB":{"done":"x","size":"1"}}})")},
        {"no time", std::string(R"({"version":1,"downloads":{}})")},
        {"text after the end", std::string(R"({"version":1,"time":"1","downloads":{}} x)")},
        {"an unterminated name",
         std::string(R"({"version":1,"time":"1","downloads":{"AB":{"name":"a}}})")},
        {"an unknown escape",
         std::string(R"({"version":1,"time":"1","downloads":{"AB":{"name":"\q"}}})")},
        {"a raw line break in a string", std::string("{\"version\":1,\"time\":\"1\n\"}")},
        {"a control character well inside a long name",
         std::string("{\"version\":1,\"time\":\"1\",\"downloads\":{\"AB\":{\"done\":\"1\","
                     "\"size\":\"1\",\"name\":\"abcdefghijklmnopq\x1Frstuvwxyz0123456789\"}}}")},
        {"a missing comma", std::string(R"({"version":1 "time":"1","downloads":{}})")},
        {"a download that is not an object",
         std::string(R"({"version":1,"time":"1","downloads":{"AB":[1]}})")},
        {"a version in text", std::string(R"({"version":"1","time":"1","downloads":{}})")},
        {"a count past 64 bits",
         std::string(
             R"({"version":1,"time":"1","downloads":{"AB":{"done":"18446744073709551616","size":"1"}}})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(File());
        if (c.content) {
            fs::create_directories(File().parent_path());
            std::ofstream(File()) << *c.content;
        }
        EXPECT_EQ(Load(), std::nullopt);
        // One note a file, however many things are wrong with it.
        EXPECT_EQ(notes_.size(), 1u);
    }
}

// A file written by another tool or by hand: blanks, escapes and members of every kind that
// the report does not use.
TEST_F(DownloadHistoryTest, AnyWellFormedFileLoads) {
    fs::create_directories(File().parent_path());
    std::ofstream(File()) << R"( {
  "extra": [1, -2.5e3, true, false, null, {"deep": [[]]}, "x\"y"],
  "version": 1.0, "time" : "1765900000",
  "downloads": {
    "AB": {"size": "10", "done": "4", "stalled": 2, "name": "a\u00e9\ud83d\ude00\/\"\\\t.iso",
           "seen": {"by": ["me"]}},
    "C\u0044": {"d\u006Fne": "3", "size": "\u0039"}
  }
} )";
    statusreport::ReportHistory expected;
    expected.time = 1765900000;
    expected.downloads = {{"AB", {4, 2, QString::fromUtf8("a\u00e9\U0001F600/\"\\\t.iso"), 10}},
                          {"CD", {3, 0, QString(), 9}}};
    EXPECT_EQ(Load(), expected);
    EXPECT_TRUE(notes_.empty());
}

// Lookups and the next save rely on hash order and one entry a hash, whatever the file held:
// of a hash listed twice, the later counts, as a JSON reader takes the last member.
TEST_F(DownloadHistoryTest, OrderAndRepeatsOfAFileAreSettledOnLoad) {
    fs::create_directories(File().parent_path());
    // EF appears with 1, 5 and 6, so 6 must remain; AB appears with 1 and 3, so 3 must. The hashes
    // come out sorted although the file lists EF first.
    std::ofstream(File()) << R"({"version":1,"time":"5","downloads":{
        "EF":{"done":"1","size":"9"}, "AB":{"done":"1","size":"9"}, "CD":{"done":"2","size":"9"},
        "AB":{"done":"3","size":"9"}, "AA":{"done":"4","size":"9"}, "EF":{"done":"5","size":"9"},
        "EF":{"done":"6","size":"9"}}})";
    const auto loaded = Load();
    ASSERT_TRUE(loaded.has_value());
    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (const auto& [hash, memory] : loaded->downloads) {
        seen.emplace_back(hash, memory.done);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint64_t>>{
                        {"AA", 4}, {"AB", 3}, {"CD", 2}, {"EF", 6}}));
}

// A history that cannot be written is said to be, not taken as kept.
TEST_F(DownloadHistoryTest, AHistoryThatCannotBeWrittenSaysWhy) {
    // A directory that is not empty stands where the file belongs, an obstacle that holds for root
    // too, unlike missing permissions.
    fs::create_directories(File() / "in the way");
    statusreport::ReportHistory history;
    history.time = 1;
    const std::optional<QString> failure = SaveHistory(File(), history);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QString::fromStdString(File().string())))
        << failure->toStdString();
    EXPECT_TRUE(fs::is_directory(File() / "in the way"));
}

TEST_F(DownloadHistoryTest, TheStateDirectoryComesFromXdgStateHome) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QByteArray home = qgetenv("HOME");
    qputenv("XDG_STATE_HOME", "/state/here");
    EXPECT_EQ(DefaultHistoryFile(), fs::path("/state/here/tolvane/downloads.json"));
    // A relative value is ignored and the path falls back to .local/state below HOME.
    qputenv("XDG_STATE_HOME", "relative");
    EXPECT_EQ(DefaultHistoryFile(),
              fs::path(home.toStdString()) / ".local/state/tolvane/downloads.json");
    // A variable that was unset reads as a null array and is unset again, not set to empty, since
    // the environment is shared by the whole process.
    if (saved.isNull()) {
        qunsetenv("XDG_STATE_HOME");
    } else {
        qputenv("XDG_STATE_HOME", saved);
    }
}

}  // namespace
