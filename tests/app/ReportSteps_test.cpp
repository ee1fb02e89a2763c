#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <set>

#include "app/ReportStepsFixture.h"
#include "app/core/PollingCycle.h"
#include "emule/PartMetBuilder.h"
#include "mail/AiosmtpdPeer.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

using namespace reportsteps;

// eMule ships with its signature off, so on a first run there is no onlinesig.dat: switching
// the signature on must not wait for a file that only exists once it is on.
TEST_F(ReportStepsTest, AFirstRunSwitchesTheSignatureOnBeforeReadingIt) {
    std::filesystem::create_directories(emuleDir_ / "config");
    std::ofstream(emuleDir_ / "config" / "preferences.ini", std::ios::binary)
        << "[eMule]\r\nNick=x\r\nOnlineSignature=0\r\n";
    try {
        steps_.Collect(settings_, facts_);
        FAIL() << "a missing onlinesig.dat ends the cycle";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("onlinesig.dat"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(Contents(emuleDir_ / "config" / "preferences.ini"),
              "[eMule]\r\nNick=x\r\nOnlineSignature=1\r\n");
}

// A settings file of ours in eMule's directory would win over eMule's own from then on (it is
// the first place looked at), and every later report would show its defaults.
TEST_F(ReportStepsTest, NothingIsCreatedWhereEmulesSettingsAreMissing) {
    struct Case {
        const char* what;
        bool signature;  // onlinesig.dat there
    };
    const Case cases[] = {
        {"config/preferences.ini gone for a moment", true},
        {"an empty mount point", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(emuleDir_);
        std::filesystem::create_directories(emuleDir_ / (c.signature ? "config" : ""));
        if (c.signature) {
            std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary)
                << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";
        }
        const auto before = Tree(emuleDir_);
        facts_ = {};
        try {
            steps_.Collect(settings_, facts_);
            EXPECT_TRUE(c.signature) << "no signature to read";
            EXPECT_EQ(facts_.OnlineSig.ServerName, "Big Server");
            EXPECT_EQ(facts_.Nickname, "eMule User");
        } catch (const std::exception& error) {
            EXPECT_FALSE(c.signature) << error.what();
            EXPECT_NE(std::string(error.what()).find("amule.conf"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(Tree(emuleDir_), before);
        EXPECT_TRUE(Mentions(facts_.Warnings, "config/preferences.ini")) << Joined(facts_.Warnings);
    }
}

// The signature is a convenience: a settings file that cannot take it still leaves eMule's
// state readable, and the report goes.
TEST_F(ReportStepsTest, ASignatureThatCannotBeSwitchedOnIsAWarningAndTheCycleGoesOn) {
    const std::filesystem::path file = emuleDir_ / "preferences.ini";
    const std::string settings = "[eMule]\r\nNick=Jos\xC3\xA9\r\nOnlineSignature=0\r\n";
    std::ofstream(file, std::ios::binary) << settings;
    // Read-only for its owner, root included.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary)
        << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";

    ASSERT_NO_THROW(steps_.Collect(settings_, facts_));
    EXPECT_EQ(facts_.OnlineSig.ServerName, "Big Server");
    EXPECT_EQ(facts_.Nickname, QString::fromUtf8("Jos\xC3\xA9"));
    EXPECT_EQ(Contents(file), settings);
    ASSERT_EQ(facts_.Warnings.size(), 1u) << Joined(facts_.Warnings);
    EXPECT_TRUE(Mentions(facts_.Warnings, file.string())) << Joined(facts_.Warnings);
    EXPECT_TRUE(Mentions(facts_.Warnings, "solo lectura")) << Joined(facts_.Warnings);
}

// eMule's settings are kilobytes: a file of hundreds of megabytes is not read at all (it once
// took gigabytes and seconds at every cycle), and said to be too large.
TEST_F(ReportStepsTest, ASettingsFileBeyondTheBoundIsRefusedUnread) {
    const std::filesystem::path file = emuleDir_ / "preferences.ini";
    const std::string start = "[eMule]\r\nNick=Big\r\nOnlineSignature=0\r\n";
    std::ofstream(file, std::ios::binary) << start;
    std::filesystem::resize_file(file, 200u * 1024 * 1024);  // sparse: no room taken
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary) << "0\n0|0|0";

    steps_.Collect(settings_, facts_);

    EXPECT_EQ(facts_.Nickname, "eMule User");
    EXPECT_TRUE(Mentions(facts_.Warnings, file.string())) << Joined(facts_.Warnings);
    EXPECT_TRUE(Mentions(facts_.Warnings, "4 MB")) << Joined(facts_.Warnings);
    EXPECT_EQ(std::filesystem::file_size(file), 200u * 1024 * 1024);
    std::ifstream read(file, std::ios::binary);
    std::string head(start.size(), '\0');
    read.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, start) << "written to";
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
    EXPECT_EQ(facts_.LocalIp, "192.0.2.7");
    EXPECT_EQ(facts_.DnsServer, "192.0.2.53");

    std::string report;
    for (const std::string_view line : steps_.Compose(facts_).Memo2) {
        report.append(line).append("\n");
    }
    EXPECT_NE(report.find("Jos\xE9"), std::string::npos) << report;  // Latin-1
    EXPECT_NE(report.find("Big Server"), std::string::npos) << report;
    EXPECT_NE(report.find("192.0.2.7"), std::string::npos) << report;
}

// The subject carries the summary; a signature aMule stopped writing (older than three of its
// OnlineSignatureUpdate intervals) is told as old, and then the subject does not say connected.
TEST_F(ReportStepsTest, TheSubjectSummarisesAndAnOldSignatureIsToldAsOld) {
    std::ofstream(emuleDir_ / "amule.conf", std::ios::binary)
        << "[eMule]\nNick=http://www.aMule.org\nTempDir=Temp\nOnlineSignature=1\n"
           "OnlineSignatureUpdate=60\n";
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary)
        << "1|Big Server|203.0.113.4|4661\n12.5|3.0|7";
    steps_.HistoryFile = emuleDir_ / "history.json";
    const auto whole = [](const ComposedReport& report) {
        std::string page;
        for (const std::string_view line : report.Memo2) {
            page.append(line).append("\n");
        }
        return page;
    };
    steps_.Collect(settings_, facts_);
    EXPECT_EQ(facts_.OnlineSigInterval, 60);
    ComposedReport fresh = steps_.Compose(facts_);
    EXPECT_EQ(fresh.Subject, "Su estad\xEDstica: sin descargas");
    EXPECT_NE(whole(fresh).find("Hola<br>"), std::string::npos);
    EXPECT_NE(whole(fresh).find("Big Server"), std::string::npos);

    // Written three minutes ago: within three intervals of 60 s, still current.
    const auto age = [&](std::chrono::seconds ago) {
        std::filesystem::last_write_time(emuleDir_ / "onlinesig.dat",
                                         std::filesystem::file_time_type::clock::now() - ago);
        steps_.Collect(settings_, facts_);
        return steps_.Compose(facts_);
    };
    EXPECT_EQ(whole(age(std::chrono::seconds(170))).find("no actualiza"), std::string::npos);
    const ComposedReport old = age(std::chrono::seconds(600));
    EXPECT_NE(whole(old).find("eMule no actualiza su estado desde hace 10 min (a las "),
              std::string::npos)
        << whole(old);
    EXPECT_EQ(old.Subject, "Su estad\xEDstica: eMule desconectado, sin descargas");

    facts_.TestMail = true;
    const ComposedReport test = steps_.Compose(facts_);
    EXPECT_EQ(test.Subject.rfind("Su estad\xEDstica (correo de prueba): ", 0), 0u) << test.Subject;
    EXPECT_EQ(test.Memo2[1],
              "<strong>Correo de prueba: as\xED llegar\xE1n sus informes.</strong><br><br>");
}

// The bound the cycle found (a server's SIZE) bounds the report it composes, page and text.
TEST_F(ReportStepsTest, TheReportKeepsWithinTheBoundOfItsFacts) {
    std::ofstream(emuleDir_ / "preferences.ini", std::ios::binary)
        << "[eMule]\nTempDir=Temp\nOnlineSignature=1\n";
    std::ofstream(emuleDir_ / "onlinesig.dat", std::ios::binary) << "0\n0|0|0";
    for (int i = 0; i < 200; ++i) {
        WriteBytes(emuleDir_ / "Temp" / (std::to_string(1000 + i) + ".part.met"),
                   PartMetBuilder()
                       .StringTag(1, "download " + std::to_string(i) + ".avi")
                       .U64Tag(2, 10485760)
                       .Bytes());
    }
    steps_.HistoryFile = emuleDir_ / "history.json";
    steps_.Collect(settings_, facts_);
    EXPECT_EQ(facts_.ReportBytes, statusreport::kReportBytes);  // no server offered a SIZE
    const ComposedReport whole = steps_.Compose(facts_);
    facts_.ReportBytes = 60 * 1024;
    const ComposedReport bounded = steps_.Compose(facts_);
    EXPECT_GT(whole.Memo2.ByteCount(), 100 * 1024u);
    EXPECT_LE(bounded.Memo2.ByteCount() + bounded.PlainReport.ByteCount(), 60 * 1024u);
}

TEST_F(ReportStepsTest, ATemporaryDirectoryThatCannotBeListedIsAWarningNotAFailure) {
    // "Gone" is never created. The other inputs are in order, so the one warning can only come
    // from this directory.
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
    // Collect switches the signature on in preferences.ini; with a mistyped directory that write
    // must not bring the directory into being.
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
    const auto contents = Contents;

    EXPECT_THROW(steps_.CollectReadOnly(settings_, facts_), std::exception);
    EXPECT_EQ(contents(emuleDir_ / "preferences.ini"), preferences);
    EXPECT_FALSE(std::filesystem::exists(emuleDir_ / "onlinesig.dat"));
    EXPECT_EQ(facts_.LocalIp, "192.0.2.7");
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
    // A regular file where a directory is needed makes the write fail whatever rights the user
    // has.
    std::ofstream(root / "blocker", std::ios::binary) << "a file, not a directory";
    steps_.HistoryFile = root / "blocker" / "downloads.json";
    ComposedReport first = steps_.Compose(facts_);
    ASSERT_TRUE(first.History.has_value());
    steps_.RememberReport(first);
    EXPECT_FALSE(first.History.has_value()) << "the writer owns it now";
    // Asked for right after the write was started, so the result must be waited for. The prefix
    // check below compares only the text before the first placeholder, since the rest is filled
    // in. Asking again must give nothing.
    const std::optional<QString> failure = steps_.Remembered();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains("blocker")) << failure->toStdString();
    // In the interface's words, like every other failure the log shows.
    EXPECT_TRUE(failure->startsWith(LoadQText(texts::CannotWriteFile).section('%', 0, 0)))
        << failure->toStdString();
    EXPECT_EQ(steps_.Remembered(), std::nullopt);

    // The "state" directory does not exist yet; the writer has to create it.
    steps_.HistoryFile = root / "state" / "downloads.json";
    ComposedReport second = steps_.Compose(facts_);
    steps_.RememberReport(second);
    // Composed without asking Remembered first, so Compose itself must wait for the running write.
    // Otherwise it could find the file missing or half written.
    const ComposedReport third = steps_.Compose(facts_);
    EXPECT_TRUE(std::filesystem::exists(steps_.HistoryFile));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(third.Notes.empty()) << third.Notes.front().toStdString();
    EXPECT_EQ(steps_.Remembered(), std::nullopt);
}

// The server's offer is found however the setting spells the server the dispatch reached.
TEST_F(ReportStepsTest, TheServersOfferIsFoundUnderAnySpellingOfItsName) {
    REQUIRE_AIOSMTPD();
    AiosmtpdPeer peer;
    AiosmtpdPeer::Submission plain;
    plain.mode = "plain";
    plain.extra = {"--size-limit", "300000"};
    ASSERT_TRUE(peer.Start(plain));
    std::vector<MailOutcome> outcomes;
    steps_.Mail.OnOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
    MailRequest request{"sender@example.org",  "user@example.test",
                        "Su estad\xEDstica",   "",
                        {"<HTML>", "</HTML>"}, {"text"}};
    request.submission.emplace().server = "127.0.0.1";
    request.submission->port = peer.Port();
    request.submission->security = SubmissionSecurity::None;
    ASSERT_TRUE(steps_.Mail.mail(request));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !outcomes.empty(); }, 20000));
    for (const char* spelling : {"127.0.0.1", " [127.0.0.1] "}) {
        settings_.server = spelling;
        EXPECT_EQ(steps_.ReportBytesFor(settings_), statusreport::ReportBytesWithin(300000))
            << spelling;
    }
}
