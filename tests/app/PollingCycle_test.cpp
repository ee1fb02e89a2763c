#include "app/core/PollingCycle.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/FakeClock.h"
#include "emule/PartMetBuilder.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "texts/InterfaceTexts.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// Records the steps as they run, fails the one it is told to fail, and takes as long as it is
// told to (on the fake clock).
class RecordingSteps final : public CycleSteps {
  public:
    struct Log {
        std::vector<std::string> steps;
        std::string failAt;
        std::vector<QString> warnings;  // what Collect finds wrong
        milliseconds collectTakes{0};
        bool busy = false;
        std::function<void(const MailOutcome&)> mailDone;
        std::vector<MailRequest> mailed;
        std::vector<QString> readOnlyDirs;   // eMule directories read without writing
        std::vector<QString> collectedDirs;  // eMule directories of the cycles
    };
    RecordingSteps(Log& log, FakeClock& clock) : log_(log), clock_(clock) {}

    void Collect(const Settings& settings, CycleFacts& facts) override {
        log_.collectedDirs.push_back(settings.emuleDir);
        facts.Warnings = log_.warnings;
        clock_.Advance(log_.collectTakes);
        Step("collect");
        facts.DnsServer = "192.0.2.53";
    }
    void CollectReadOnly(const Settings& settings, CycleFacts& facts) override {
        facts.LocalIp = "192.0.2.7";
        facts.DnsServer = "192.0.2.53";
        log_.readOnlyDirs.push_back(settings.emuleDir);
        Step("collect read-only");
    }
    ComposedReport Compose(const CycleFacts&) override {
        Step("compose");
        return {{"<HTML>", "</HTML>"}, {"text"}};
    }
    bool Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) override {
        Step("dispatch");
        if (log_.busy) {
            return false;
        }
        log_.mailed.push_back(std::move(request));
        log_.mailDone = std::move(done);
        return true;
    }
    void AbortDispatch() override { log_.steps.push_back("abort"); }
    bool MailInProgress() const override { return false; }

  private:
    // The name is logged before the throw, so a failing step is the last entry of its run. An
    // empty failAt matches no step name and lets all of them pass.
    void Step(const std::string& name) {
        log_.steps.push_back(name);
        if (name == log_.failAt) {
            throw std::runtime_error(name + " failed");
        }
    }
    // References to the fixture's members: the fixture must outlive each cycle. It does, because
    // the cycles are locals of the test bodies.
    Log& log_;
    FakeClock& clock_;
};

class PollingCycleTest : public ::testing::Test {
  protected:
    // The file does not exist until a test or a cycle writes it; the directory goes away with the
    // fixture.
    std::filesystem::path ConfigPath() const {
        return std::filesystem::path(dir_.path().toStdString()) / "config.ini";
    }
    // The cycle's addresses are usable ones unless |placeholders| keeps the first-run texts.
    std::unique_ptr<PollingCycle> MakeCycle(const QString& period,
                                            std::filesystem::path configIni = {},
                                            bool placeholders = false) {
        auto cycle =
            std::make_unique<PollingCycle>(configIni.empty() ? ConfigPath() : configIni,
                                           std::make_unique<RecordingSteps>(log_, clock_), clock_);
        // Set after construction, so these values replace whatever the constructor read from
        // config.ini.
        cycle->Fields.period = period;
        if (!placeholders) {
            cycle->Fields.sender = "me@example.org";
            cycle->Fields.recipient = "you@example.net";
        }
        cycle->OnCycleError = [this](const QString& message) { errors_.push_back(message); };
        cycle->OnWarning = [this](const QString& message) { warnings_.push_back(message); };
        cycle->OnStatus = [this](const QString& status) { statuses_.push_back(status); };
        return cycle;
    }
    // Counts the cycles begun, including those that failed in a later step. Whole names are
    // compared, so "collect read-only" is not counted.
    int Cycles() const {
        return static_cast<int>(std::count(log_.steps.begin(), log_.steps.end(), "collect"));
    }
    QTemporaryDir dir_;
    FakeClock clock_;
    RecordingSteps::Log log_;
    std::vector<QString> errors_;
    std::vector<QString> warnings_;
    std::vector<QString> statuses_;
};

}  // namespace

// A first start has nothing set, and a cycle writes no example text as a setting.
TEST_F(PollingCycleTest, FirstStartHasNothingSetAndTheCycleWritesNoExample) {
    auto cycle = MakeCycle("", {}, true);
    EXPECT_EQ(cycle->Fields.sender, "");
    EXPECT_EQ(cycle->Fields.recipient, "");
    EXPECT_EQ(cycle->Fields.emuleDir, "");
    cycle->Fields.period = "Periodo";  // what an older window showed and saved
    cycle->Timer1Timer();
    // The file is read back after the cycle. Getting the fallback "?" for a key shows that nothing
    // was stored under it, which an empty fallback could not tell from an empty value.
    const IniFile ini(ConfigPath());
    for (const char* key : {"expediteur", "destinataire", "periode", "emule"}) {
        EXPECT_EQ(ini.ReadString("config", key, "?"), "?") << key;
    }
}

TEST_F(PollingCycleTest, SettingsAreReadAsTheFileHoldsThem) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before anything reads it. Section and keys in capitals must match all the same, the quotes
    // around the directory must go, and the absent "destinataire" must read as empty.
    std::ofstream(ConfigPath()) << "[CONFIG]\nEXPEDITEUR=\nperiode=-3\nemule=\"/data/emule/\"\n";
    auto cycle = MakeCycle("-3");
    const PollingCycle reread(ConfigPath());
    EXPECT_EQ(reread.Fields.sender, "");
    EXPECT_EQ(reread.Fields.period, "-3");
    EXPECT_EQ(reread.Fields.emuleDir, "/data/emule/");
    EXPECT_EQ(reread.Fields.recipient, "");
    // Replaces the usable addresses MakeCycle put in, so the cycle runs with exactly what the file
    // gave. The period must come back as "-3", not rewritten as the 3 minutes it counts for.
    cycle->Fields = reread.Fields;
    cycle->Timer1Timer();
    EXPECT_EQ(IniFile(ConfigPath()).ReadString("config", "periode", "?"), "-3");
}

TEST_F(PollingCycleTest, StepsRunInOrderAndAFailureSkipsOnlyTheRest) {
    const std::vector<std::string> all = {"collect", "compose", "dispatch"};
    // The extra round, with failing equal to the number of steps, is the one where nothing fails.
    for (std::size_t failing = 0; failing <= all.size(); ++failing) {
        log_ = {};
        log_.failAt = failing < all.size() ? all[failing] : "";
        errors_.clear();
        auto cycle = MakeCycle("5");
        cycle->Timer1Timer();
        // The failing step is logged as well, hence the + 1: failing = 0 leaves "collect" alone,
        // failing = 2 leaves all three, and failing = 3 is capped from 4 to 3.
        const std::size_t ran = std::min(failing + 1, all.size());
        EXPECT_EQ(log_.steps, std::vector<std::string>(all.begin(), all.begin() + ran));
        ASSERT_EQ(errors_.size(), failing < all.size() ? 1u : 0u);
        if (failing < all.size()) {
            EXPECT_EQ(errors_[0].toStdString(), all[failing] + " failed");
        }
        // A throw must not leave the cycle marked as running. In the last round the mail was
        // accepted and its end never reported, so an open mail does not count as a running cycle
        // either.
        EXPECT_FALSE(cycle->CycleRunning());
    }
}

TEST_F(PollingCycleTest, TheMailCarriesTheSettingsTheReportAndTheDnsServerCollected) {
    auto cycle = MakeCycle("5");
    cycle->Timer1Timer();
    ASSERT_EQ(log_.mailed.size(), 1u);
    const MailRequest& mailed = log_.mailed[0];
    // From carries a display name: the program's when eMule's nickname is not known.
    EXPECT_EQ(mailed.sender, "\"Tolvane\" <me@example.org>");
    EXPECT_EQ(mailed.recipient, "you@example.net");
    // The subject is Latin-1: the accented letter is the single byte ED, not a UTF-8 pair.
    EXPECT_EQ(mailed.subject, "Su estad\xEDstica");
    EXPECT_EQ(mailed.dnsServer, "192.0.2.53");
    // ComposedReport holds the HTML lines first and the plain text second; both must arrive in
    // their own part of the request.
    EXPECT_EQ(mailed.report, (std::vector<std::string>{"<HTML>", "</HTML>"}));
    EXPECT_EQ(mailed.plainText, std::vector<std::string>{"text"});
}

// A bad address is the user's to mend: named with its key before any connection.
TEST_F(PollingCycleTest, AnAddressThatCannotBeUsedStopsTheMailNamingItsKey) {
    struct Case {
        QString sender;
        QString recipient;
        const char* key;
    };
    // In turn: a sender with a letter outside ASCII, two recipients where one address is expected,
    // and a caption in place of an address. The other address of each row is usable, so the key
    // named can only be that of the bad one.
    const Case cases[] = {{"j\u00E9@example.org", "you@example.net", "expediteur"},
                          {"me@example.org", "a@b.example, c@d.example", "destinataire"},
                          {"me@example.org", "E-mail del destinatario", "destinataire"}};
    // One cycle serves all the rows, so an error in one run must not keep the next from reporting
    // its own.
    auto cycle = MakeCycle("5");
    for (const Case& c : cases) {
        errors_.clear();
        cycle->Fields.sender = c.sender;
        cycle->Fields.recipient = c.recipient;
        cycle->Timer1Timer();
        ASSERT_EQ(errors_.size(), 1u) << c.key;
        EXPECT_TRUE(errors_[0].contains(QString(c.key) + " en ")) << errors_[0].toStdString();
    }
    EXPECT_TRUE(log_.mailed.empty());
}

// "Enviar prueba" tries what the window shows: its fields and password, not the cycle's.
TEST_F(PollingCycleTest, ATestMailGoesWithTheGivenFieldsEvenWhenEmuleCannotBeRead) {
    TestMail test;
    test.fields.sender = "typed@example.org";
    test.fields.recipient = "you@example.net";
    test.fields.emuleDir = "/typed/emule/";
    test.fields.server = "127.0.0.1";
    test.fields.port = "2525";
    test.fields.security = "tls";
    test.fields.user = "me";
    test.password = "typed secret";
    std::vector<MailOutcome> ended;
    test.onDone = [&](const MailOutcome& outcome) { ended.push_back(outcome); };
    int waited = 0;
    test.onWaiting = [&] { ++waited; };

    // The second round makes the read-only collect throw. The test mail must then skip Compose and
    // still be dispatched, with a replacement report that tells why eMule could not be read.
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable ? "readable" : "unreadable");
        log_ = {};
        log_.failAt = readable ? "" : "collect read-only";
        ended.clear();
        auto cycle = MakeCycle("5");
        cycle->Fields.sender = "cycle@example.org";
        cycle->SendTest(test);
        const std::vector<std::string> steps =
            readable ? std::vector<std::string>{"collect read-only", "compose", "dispatch"}
                     : std::vector<std::string>{"collect read-only", "dispatch"};
        EXPECT_EQ(log_.steps, steps);
        // The directory comes from the typed fields; the cycle's own Fields.emuleDir is not
        // consulted.
        EXPECT_EQ(log_.readOnlyDirs, std::vector<QString>{"/typed/emule/"});
        ASSERT_EQ(log_.mailed.size(), 1u);
        const MailRequest& mailed = log_.mailed[0];
        EXPECT_EQ(mailed.sender, "\"Tolvane\" <typed@example.org>");
        EXPECT_EQ(mailed.recipient, "you@example.net");
        ASSERT_TRUE(mailed.submission.has_value());
        EXPECT_EQ(mailed.submission->server, "127.0.0.1");
        // The port is typed as text and must arrive as a number.
        EXPECT_EQ(mailed.submission->port, 2525);
        EXPECT_EQ(mailed.submission->security, SubmissionSecurity::Tls);
        EXPECT_EQ(mailed.submission->user, "me");
        EXPECT_EQ(mailed.password, std::optional<std::string>("typed secret"));
        EXPECT_EQ(mailed.dnsServer, "192.0.2.53");
        if (readable) {
            EXPECT_EQ(mailed.report, (std::vector<std::string>{"<HTML>", "</HTML>"}));
        } else {
            // The lines are joined so that a search does not depend on how the report is split
            // into lines. It must hold the explanation, the text of the exception and the address
            // collected before the failure.
            std::string html;
            for (const std::string_view line : mailed.report) {
                html.append(line).append("\n");
            }
            EXPECT_NE(html.find(LoadText(texts::TestEmuleUnreadable)), std::string::npos) << html;
            EXPECT_NE(html.find("collect read-only failed"), std::string::npos) << html;
            EXPECT_NE(html.find("Ip: 192.0.2.7"), std::string::npos) << html;
            ASSERT_FALSE(mailed.plainText.empty());
            EXPECT_EQ(mailed.plainText[0], LoadQText(texts::TestEmuleUnreadable).toStdString());
        }
        // The typed sender went into the mail, yet the cycle's own fields must stay as they were.
        // The unreadable directory is told in the mail and not through OnCycleError.
        EXPECT_EQ(cycle->Fields.sender, "cycle@example.org");
        EXPECT_TRUE(errors_.empty());
        // The fake reports no mail in progress, so the test has nothing to wait for.
        EXPECT_EQ(waited, 0);
        // Ends the mail by hand; the outcome must reach onDone once, with the server's text
        // unchanged.
        log_.mailDone({false, "535 refused"});
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].text, "535 refused");
    }

    // A setting the dispatch could not use ends the test before anything is read or sent.
    log_ = {};
    ended.clear();
    // "smtp" is a service name, not a number. The outcome comes back from SendTest itself, names
    // the port, and the log stays empty because not even the read-only collect has run.
    test.fields.port = "smtp";
    auto cycle = MakeCycle("5");
    cycle->SendTest(test);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].sent);
    EXPECT_TRUE(ended[0].text.contains("port")) << ended[0].text.toStdString();
    EXPECT_TRUE(log_.steps.empty());
}

// Cycles and the stop write nothing: an edit the user makes to config.ini while the program
// runs stays, and a value of the command line is never saved. Without a window the file is
// read again as each cycle begins, and the change is said once.
TEST_F(PollingCycleTest, TheFileKeepsTheUsersEditsAndCommandLineValuesAreNeverSaved) {
    const std::string started =
        "[config]\nexpediteur=me@example.org\ndestinataire=you@example.net\nperiode=5\n"
        "emule=/data/emule/\n";
    const std::string edited =
        "; edited while the program runs\n[config]\nexpediteur=me@example.org\n"
        "destinataire=edited@example.net\nperiode=5\nemule=/data/emule/\n";
    const struct {
        const char* name;
        bool reread;
        const char* recipient;  // where the reports after the edit go
    } cases[] = {
        {"the window's polling", false, "you@example.net"},
        {"--headless", true, "edited@example.net"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_ = {};
        statuses_.clear();
        std::ofstream(ConfigPath(), std::ios::binary) << started;
        PollingCycle cycle(ConfigPath(), std::make_unique<RecordingSteps>(log_, clock_), clock_);
        cycle.OnStatus = [this](const QString& status) { statuses_.push_back(status); };
        cycle.SetOverrides(
            [](Settings& settings) { settings.emuleDir = "/from/the/command/line/"; });
        cycle.RereadSettingsEachCycle(c.reread);
        cycle.Start();
        std::ofstream(ConfigPath(), std::ios::binary) << edited;
        for (int run = 0; run < 2; ++run) {
            cycle.Timer1Timer();
            log_.mailDone({true, "sent to mx.example.net"});
        }
        cycle.Close();
        std::ifstream file(ConfigPath(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), edited);
        ASSERT_EQ(log_.mailed.size(), 2u);
        EXPECT_EQ(log_.mailed.back().recipient.toStdString(), c.recipient);
        EXPECT_EQ(log_.collectedDirs,
                  std::vector<QString>(2, QStringLiteral("/from/the/command/line/")));
        const auto said = std::count_if(statuses_.begin(), statuses_.end(), [](const QString& s) {
            return s.contains("destinataire");
        });
        EXPECT_EQ(said, c.reread ? 1 : 0);
    }
}

TEST_F(PollingCycleTest, WarningsOfCollectAreShownEvenWhenItFailsAndLastOneCycle) {
    log_.warnings = {"temporary directory /t1 cannot be read"};
    log_.failAt = "collect";
    auto cycle = MakeCycle("5");
    cycle->Timer1Timer();
    // Comparing the whole lists also catches a warning shown twice. Collect threw here, so the
    // warnings must be passed on along the failure path too.
    EXPECT_EQ(warnings_, log_.warnings);
    EXPECT_EQ(errors_.size(), 1u);

    // The same cycle runs again with nothing to warn about; a warning left over from the previous
    // facts would show up here.
    log_.warnings.clear();
    log_.failAt.clear();
    warnings_.clear();
    cycle->Timer1Timer();
    EXPECT_TRUE(warnings_.empty());
    EXPECT_EQ(log_.mailed.size(), 1u);
}

TEST_F(PollingCycleTest, StatusLinesTellTheTimeOfTheClockAndTheMailsOutcome) {
    std::vector<MailOutcome> outcomes;
    int busy = 0;
    auto cycle = MakeCycle("5");
    cycle->OnMailOutcome = [&](const MailOutcome& outcome) { outcomes.push_back(outcome); };
    cycle->OnMailBusy = [&] { ++busy; };
    clock_.Advance(minutes(7));
    cycle->Timer1Timer();
    ASSERT_EQ(statuses_.size(), 1u);
    // The fake clock starts at 09:00, so seven minutes later the line reads 09:07.
    EXPECT_EQ(statuses_.back(), "09:07: informe compuesto; envi\u00e1ndolo");

    // The clock moves between dispatch and completion, so the outcome line must carry the time the
    // mail ended, 09:08, and not the time it was handed over.
    clock_.Advance(minutes(1));
    log_.mailDone({true, "sent to mx.example.net"});
    EXPECT_EQ(statuses_.back(), "09:08: sent to mx.example.net");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].sent);

    // From here Dispatch returns false: the cycle must call OnMailBusy and say in the status that
    // this report was not sent.
    log_.busy = true;
    cycle->Timer1Timer();
    EXPECT_EQ(busy, 1);
    EXPECT_EQ(
        statuses_.back(),
        "09:08: el correo anterior todav\u00eda est\u00e1 en curso; este informe no se envi\u00f3");
}

TEST_F(PollingCycleTest, CyclesComeOnePeriodAfterThePreviousOneEndedAndFailuresGoOn) {
    log_.failAt = "compose";
    log_.collectTakes = minutes(3);  // each cycle lasts three minutes
    auto cycle = MakeCycle("10");
    cycle->Start();
    EXPECT_TRUE(cycle->Armed());
    // Stops one millisecond short of the period, to pin the first cycle to exactly ten minutes and
    // not to the call of Start.
    clock_.Advance(minutes(10) - milliseconds(1));
    EXPECT_EQ(Cycles(), 0) << "the first cycle waits one whole period";
    clock_.Advance(milliseconds(1));
    EXPECT_EQ(Cycles(), 1);
    // Collect moved the clock by three minutes while the timer was firing: 10 + 3 = 13.
    EXPECT_EQ(clock_.Elapsed(), minutes(13));
    EXPECT_EQ(clock_.UntilNext(), minutes(10));  // from the end of the cycle, not its start
    // From minute 13: ten minutes of waiting bring the second cycle at 23, it ends at 26, and the
    // third begins at 36. Each fails in compose, hence three errors, and polling goes on.
    clock_.Advance(minutes(10 + 3 + 10));
    EXPECT_EQ(Cycles(), 3);
    EXPECT_EQ(errors_.size(), 3u);
    EXPECT_TRUE(cycle->Polling());

    cycle->Stop();
    EXPECT_FALSE(cycle->Armed());
    // Stop also aborts the mail, and does so as its last step.
    EXPECT_EQ(log_.steps.back(), "abort");
    clock_.Advance(minutes(24 * 60));
    EXPECT_EQ(Cycles(), 3) << "no cycle after Stop";
}

TEST_F(PollingCycleTest, PeriodsThatAreNotANumberOfMinutesNeverFire) {
    for (const QString period : {"0", "", "Periodo", "1.5", "-0", "5 min"}) {
        auto cycle = MakeCycle(period);
        cycle->Start();
        // Polling tells that Start was called, Armed that a timer is waiting. With an unusable
        // period the first is true and the second false.
        EXPECT_TRUE(cycle->Polling());
        EXPECT_FALSE(cycle->Armed()) << period.toStdString();
        // A year passes for each period. The log is not cleared between rounds, so a single cycle
        // in any of them would fail all the later checks too.
        clock_.Advance(minutes(365LL * 24 * 60));
        EXPECT_EQ(Cycles(), 0) << period.toStdString();
        cycle->Stop();
        EXPECT_FALSE(cycle->Polling());
    }
}

TEST_F(PollingCycleTest, PeriodsOfAnyLengthCountTheirAbsoluteValueInMinutes) {
    // Blanks around the number are ignored and the sign is dropped: " 7 " gives 7 minutes and
    // "-45" gives 45.
    const struct {
        const char* period;
        long long minutes;
    } cases[] = {{"1", 1}, {"-1", 1}, {" 7 ", 7}, {"-45", 45}, {"100000", 100000}};
    for (const auto& c : cases) {
        log_ = {};
        auto cycle = MakeCycle(c.period);
        cycle->Start();
        EXPECT_EQ(clock_.UntilNext(), minutes(c.minutes)) << c.period;
        clock_.Advance(minutes(c.minutes));
        EXPECT_EQ(Cycles(), 1) << c.period;
        cycle->Stop();
    }
}

TEST_F(PollingCycleTest, AHugePeriodStaysArmedInsteadOfOverflowing) {
    // The lowest 64-bit value: its absolute value does not fit the same type, and turning such a
    // count of minutes into milliseconds would overflow as well. The timer must still be armed and
    // stay silent for a thousand years of 365 days.
    auto cycle = MakeCycle("-9223372036854775808");
    cycle->Start();
    EXPECT_TRUE(cycle->Armed());
    clock_.Advance(minutes(1000LL * 365 * 24 * 60));
    EXPECT_EQ(Cycles(), 0);
}

// The machine's clock: the only place where the event loop's real timers count.
TEST(SystemClock, ATimerLongerThanOneQTimerStaysArmedAndAShortOneFires) {
    int fired = 0;
    // The SystemClock is a temporary that is gone after this line, so the timer must work without
    // it.
    auto longTimer = SystemClock().MakeTimer([&] { ++fired; });
    longTimer->Start(minutes(100000));  // 6e9 ms do not fit a 32-bit interval
    EXPECT_TRUE(longTimer->Active());
    int shortFired = 0;
    auto shortTimer = SystemClock().MakeTimer([&] { ++shortFired; });
    shortTimer->Start(milliseconds(1));
    // A real wait, with the long timer still armed beside it. The short one must fire once and
    // then be inactive, without disturbing the other.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return shortFired == 1; }));
    EXPECT_FALSE(shortTimer->Active());
    EXPECT_TRUE(longTimer->Active());
    EXPECT_EQ(fired, 0);
    longTimer->Stop();
    EXPECT_FALSE(longTimer->Active());
}

namespace {

// The real report and its history, with a mail that ends only when the test says so.
class ReportWithScriptedMail final : public CycleSteps {
  public:
    ReportWithScriptedMail(std::filesystem::path root) : root_(std::move(root)) {
        real_.HistoryFile = root_ / "state" / "downloads.json";
        std::filesystem::create_directories(TempDir());
        std::filesystem::create_directories(Incoming());
    }
    std::filesystem::path TempDir() const { return root_ / "Temp"; }
    std::filesystem::path Incoming() const { return root_ / "Incoming"; }

    void Collect(const Settings&, CycleFacts& facts) override {
        facts.TempDirs = {TempDir()};
        facts.IncomingDir = Incoming();
        facts.DnsServer = "192.0.2.53";
    }
    void CollectReadOnly(const Settings& settings, CycleFacts& facts) override {
        Collect(settings, facts);
    }
    ComposedReport Compose(const CycleFacts& facts) override { return real_.Compose(facts); }
    void RememberReport(ComposedReport& report) override { real_.RememberReport(report); }
    std::optional<QString> Remembered() override { return real_.Remembered(); }
    void ReportDelivered() override { real_.ReportDelivered(); }
    bool Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) override {
        if (done_) {
            return false;
        }
        sending_ = std::move(request);
        done_ = std::move(done);
        return true;
    }
    void AbortDispatch() override {}
    bool MailInProgress() const override { return static_cast<bool>(done_); }

    // The server's answer after DATA: 250, or 451 (for now).
    void End(bool accepted) {
        MailOutcome outcome{accepted, accepted ? "250" : "451"};
        outcome.kind = accepted ? OutcomeKind::Accepted : OutcomeKind::Transient;
        if (accepted) {
            if (sending_.onAccepted) {
                sending_.onAccepted();
            }
            std::string text;
            for (const std::string_view line : sending_.plainText) {
                text.append(line).append("\n");
            }
            delivered.push_back(std::move(text));
        }
        std::exchange(done_, nullptr)(outcome);
    }
    bool Sending() const { return static_cast<bool>(done_); }

    std::vector<std::string> delivered;  // the text part of each mail a server took

  private:
    std::filesystem::path root_;
    ReportSteps real_;
    MailRequest sending_;
    std::function<void(const MailOutcome&)> done_;
};

}  // namespace

// Every completion is told by exactly one delivered report: a report refused while the one
// before is still going keeps no history, and one that replaces a report waiting for its next
// try tells what that one would have told. Neither counts as a report without progress.
TEST_F(PollingCycleTest, EachCompletionIsInExactlyOneDeliveredReport) {
    const std::filesystem::path root = dir_.path().toStdString();
    auto owned = std::make_unique<ReportWithScriptedMail>(root);
    ReportWithScriptedMail& steps = *owned;
    PollingCycle cycle(ConfigPath(), std::move(owned), clock_);
    cycle.Fields.sender = "me@example.org";
    cycle.Fields.recipient = "you@example.net";
    cycle.Fields.period = "10";
    const auto download = [&](char hash, const std::string& name) {
        WriteBytes(steps.TempDir() / (name + ".part.met"), PartMet(hash, name, 1000));
    };
    const auto complete = [&](const std::string& name) {
        std::filesystem::remove(steps.TempDir() / (name + ".part.met"));
        std::ofstream(steps.Incoming() / name, std::ios::binary) << std::string(1000, 'x');
    };
    const auto settle = [&] { testsupport::WaitUntil([&] { return false; }, 30); };
    download('\x01', "first.iso");
    download('\x02', "second.iso");
    download('\x03', "third.iso");
    download('\x04', "still.iso");  // never progresses

    cycle.Timer1Timer();  // being sent until the test ends it
    ASSERT_TRUE(steps.Sending());
    complete("first.iso");
    cycle.Timer1Timer();  // refused: the previous mail still goes
    steps.End(true);
    settle();

    cycle.Timer1Timer();  // tells first.iso, then fails for now
    ASSERT_TRUE(steps.Sending());
    steps.End(false);
    settle();
    complete("second.iso");
    cycle.Timer1Timer();  // replaces the one that waits for its next try
    ASSERT_TRUE(steps.Sending());
    steps.End(true);
    settle();
    complete("third.iso");
    cycle.Timer1Timer();
    steps.End(true);
    settle();

    ASSERT_EQ(steps.delivered.size(), 3u);
    // Once complete, a download is named only where its completion is told.
    const struct {
        std::string name;
        std::size_t completedBefore;  // the first delivered report after its completion
    } cases[] = {{"first.iso", 1}, {"second.iso", 1}, {"third.iso", 2}};
    for (const auto& c : cases) {
        const auto telling = std::count_if(
            steps.delivered.begin() + static_cast<long>(c.completedBefore), steps.delivered.end(),
            [&](const std::string& text) { return text.find(c.name) != std::string::npos; });
        EXPECT_EQ(telling, 1) << c.name;
        EXPECT_NE(steps.delivered[c.completedBefore].find(c.name), std::string::npos)
            << c.name << " in\n"
            << steps.delivered[c.completedBefore];
    }
    // Stalled after two delivered reports in a row without progress, not before.
    const std::string stalled = LoadQText(texts::StateStalled).toStdString();
    EXPECT_EQ(steps.delivered[1].find(stalled), std::string::npos) << steps.delivered[1];
    EXPECT_NE(steps.delivered[2].find(stalled), std::string::npos) << steps.delivered[2];
}

// A mail that waits goes where the settings say when it leaves: a recipient corrected in the
// meantime is the one it reaches.
TEST_F(PollingCycleTest, AMailThatWaitedGoesToTheRecipientOfNow) {
    auto cycle = MakeCycle("10");
    cycle->Start();
    clock_.Advance(minutes(10));
    ASSERT_EQ(log_.mailed.size(), 1u);
    MailOutcome failed{false, "451"};
    failed.kind = OutcomeKind::Transient;
    std::exchange(log_.mailDone, nullptr)(failed);
    cycle->Fields.recipient = "corrected@example.net";
    clock_.Advance(minutes(1));
    ASSERT_EQ(log_.mailed.size(), 2u) << "the next try";
    EXPECT_EQ(log_.mailed[1].recipient, "corrected@example.net");
}

// A report that leaves more than a period after it was composed (here from the outbox, after
// a restart) says when it was true, in the page and in its text; one that leaves in time does
// not.
TEST_F(PollingCycleTest, AReportThatLeavesLateSaysWhenItWasComposed) {
    const std::filesystem::path outbox = std::filesystem::path(dir_.path().toStdString()) / "out";
    auto first = MakeCycle("10");
    first->UseOutbox(outbox);
    first->Start();
    clock_.Advance(minutes(10));  // composed at 09:10
    ASSERT_TRUE(log_.mailDone);
    MailOutcome failed{false, "451"};
    failed.kind = OutcomeKind::Transient;
    std::exchange(log_.mailDone, nullptr)(failed);
    first->StopForExit();
    first.reset();
    clock_.Advance(std::chrono::hours(2));
    auto second = MakeCycle("10");
    second->UseOutbox(outbox);
    second->Start();
    ASSERT_EQ(log_.mailed.size(), 2u);

    const std::string line = "Informe del 01/03/2026 a las 09:10";
    ASSERT_EQ(LoadText(texts::ReportComposedAt).substr(0, 12), line.substr(0, 12));
    const auto tells = [&](const TextLines& lines) {
        return std::any_of(lines.begin(), lines.end(), [&](std::string_view text) {
            return text.find(line) != std::string_view::npos;
        });
    };
    EXPECT_FALSE(tells(log_.mailed[0].report));
    EXPECT_FALSE(tells(log_.mailed[0].plainText));
    ASSERT_TRUE(tells(log_.mailed[1].report));
    EXPECT_EQ(log_.mailed[1].report[0], "<HTML>") << "after the page's head";
    EXPECT_EQ(log_.mailed[1].plainText[0], line);
}
