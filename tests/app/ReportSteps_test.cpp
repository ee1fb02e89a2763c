#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <iterator>

#include "app/core/PollingCycle.h"
#include "platform/IniFile.h"
#include "texts/InterfaceTexts.h"

namespace {

class ReportStepsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        emuleDir_ = std::filesystem::path(dir_.path().toStdString()) / "eMule";
        std::filesystem::create_directories(emuleDir_ / "Temp");
        settings_.emuleDir = QString::fromStdString(emuleDir_.string()) + "/";
        steps_.NetworkFacts.InterfaceAddresses = [] {
            return std::vector<std::string>{"192.0.2.7", "198.51.100.9"};
        };
        steps_.NetworkFacts.DnsServers = [] {
            return std::optional<std::vector<std::string>>({"192.0.2.53"});
        };
    }
    QTemporaryDir dir_;
    std::filesystem::path emuleDir_;
    Settings settings_;
    ReportSteps steps_;
    CycleFacts facts_;
};

}  // namespace

// eMule ships with its signature off, so on a first run there is no onlinesig.dat: switching
// the signature on must not wait for a file that only exists once it is on.
TEST_F(ReportStepsTest, AFirstRunSwitchesTheSignatureOnBeforeReadingIt) {
    try {
        steps_.Collect(settings_, facts_);
        FAIL() << "a missing onlinesig.dat ends the cycle";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("onlinesig.dat"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(IniFile(emuleDir_ / "preferences.ini").ReadString("eMule", "OnlineSignature", "?"),
              "1");
}

TEST_F(ReportStepsTest, CollectReadsEmuleAndTheMachineAndComposeShowsThem) {
    std::ofstream(emuleDir_ / "preferences.ini", std::ios::binary)
        << "[eMule]\r\nNick=Jos\xC3\xA9\r\nTempDir=Temp\r\nOnlineSignature=1\r\n";
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary)
        << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";
    steps_.Collect(settings_, facts_);
    EXPECT_TRUE(facts_.OnlineSig.IsConnected());
    EXPECT_EQ(facts_.OnlineSig.ServerName, "Big Server");
    EXPECT_EQ(facts_.Nickname, QString::fromUtf8("Jos\xC3\xA9"));
    ASSERT_EQ(facts_.TempDirs.size(), 1u);
    EXPECT_TRUE(std::filesystem::equivalent(facts_.TempDirs[0], emuleDir_ / "Temp"));
    EXPECT_EQ(facts_.LocalIp, "198.51.100.9");
    EXPECT_EQ(facts_.DnsServer, "192.0.2.53");

    std::string report;
    for (const std::string_view line : steps_.Compose(facts_).Memo2) {
        report.append(line).append("\n");
    }
    EXPECT_NE(report.find("Jos\xE9"), std::string::npos) << report;  // Latin-1
    EXPECT_NE(report.find("Big Server"), std::string::npos) << report;
    EXPECT_NE(report.find("198.51.100.9"), std::string::npos) << report;
}

TEST_F(ReportStepsTest, ATemporaryDirectoryThatCannotBeListedIsAWarningNotAFailure) {
    std::ofstream(emuleDir_ / "preferences.ini", std::ios::binary)
        << "[eMule]\nTempDir=Gone\nOnlineSignature=1\n";
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary) << "0\n0|0|0";
    steps_.Collect(settings_, facts_);
    ASSERT_EQ(facts_.Warnings.size(), 1u);
    EXPECT_TRUE(facts_.Warnings[0].contains("Gone")) << facts_.Warnings[0].toStdString();
    EXPECT_FALSE(steps_.Compose(facts_).Memo2.empty());
}

TEST_F(ReportStepsTest, AMissingEmuleDirectoryIsNamedAndNothingIsCreated) {
    settings_.emuleDir = QString::fromStdString((emuleDir_ / "gone").string());
    try {
        steps_.Collect(settings_, facts_);
        FAIL() << "a missing eMule directory ends the cycle";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("gone"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(emuleDir_ / "gone"));
}

TEST_F(ReportStepsTest, ACommandLineDnsServerReplacesTheSystemOne) {
    steps_.DnsServerOverride = "127.0.0.1:5353";
    steps_.InfoGenerales(facts_);
    EXPECT_EQ(facts_.DnsServer, "127.0.0.1:5353");
}

// A test mail reads eMule without touching its files: the signature is left off, and what
// cannot be read still leaves the machine's facts for the mail.
TEST_F(ReportStepsTest, TheReadOnlyCollectWritesNothingAndKeepsTheNetworkFactsOnFailure) {
    const std::string preferences = "[eMule]\r\nNick=Jos\xC3\xA9\r\nOnlineSignature=0\r\n";
    std::ofstream(emuleDir_ / "preferences.ini", std::ios::binary) << preferences;
    const auto contents = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    EXPECT_THROW(steps_.CollectReadOnly(settings_, facts_), std::exception);
    EXPECT_EQ(contents(emuleDir_ / "preferences.ini"), preferences);
    EXPECT_FALSE(std::filesystem::exists(emuleDir_ / "onlinesig.dat"));
    EXPECT_EQ(facts_.LocalIp, "198.51.100.9");
    EXPECT_EQ(facts_.DnsServer, "192.0.2.53");

    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary)
        << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";
    steps_.CollectReadOnly(settings_, facts_);
    EXPECT_EQ(contents(emuleDir_ / "preferences.ini"), preferences);
    EXPECT_EQ(facts_.OnlineSig.ServerName, "Big Server");
    EXPECT_EQ(facts_.Nickname, QString::fromUtf8("Jos\xC3\xA9"));
}

// The history is written while the mail goes: the next report must still read the one just
// written, and a history that cannot be written is told once.
TEST_F(ReportStepsTest, TheNextReportWaitsForTheHistoryAndAFailedWriteIsToldOnce) {
    const std::filesystem::path root = dir_.path().toStdString();
    facts_.TempDirs = {emuleDir_ / "Temp"};
    std::ofstream(root / "blocker", std::ios::binary) << "a file, not a directory";
    steps_.HistoryFile = root / "blocker" / "downloads.json";
    ComposedReport first = steps_.Compose(facts_);
    ASSERT_TRUE(first.History.has_value());
    steps_.RememberReport(first);
    EXPECT_FALSE(first.History.has_value()) << "the writer owns it now";
    const std::optional<QString> failure = steps_.Remembered();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("blocker")) << failure->toStdString();
    // In the interface's words, like every other failure the log shows.
    EXPECT_TRUE(failure->startsWith(LoadQText(texts::CannotWriteFile).section('%', 0, 0)))
        << failure->toStdString();
    EXPECT_EQ(steps_.Remembered(), std::nullopt);

    steps_.HistoryFile = root / "state" / "downloads.json";
    ComposedReport second = steps_.Compose(facts_);
    steps_.RememberReport(second);
    const ComposedReport third = steps_.Compose(facts_);
    EXPECT_TRUE(std::filesystem::exists(steps_.HistoryFile));
    EXPECT_TRUE(third.Notes.empty()) << third.Notes.front().toStdString();
    EXPECT_EQ(steps_.Remembered(), std::nullopt);
}
