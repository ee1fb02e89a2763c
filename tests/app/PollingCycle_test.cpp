#include "app/core/PollingCycle.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/IniFile.h"
#include "support/TestSupport.h"

namespace {

// Records the steps as they run and fails the one it is told to fail.
class RecordingCycle : public PollingCycle {
  public:
    using PollingCycle::PollingCycle;
    std::vector<std::string> steps;
    std::string failAt;

  protected:
    void GetLocalIp() override { Step("GetLocalIp"); }
    void boucle() override {
        Step("boucle");
        OnlineSigText = "1|x";
    }
    void infos() override {
        Step("infos");
        Memo2.push_back("<HTML>");
    }
    void InfoGenerales() override { Step("InfoGenerales"); }
    void mail() override { Step("mail"); }
    void AbortMail() override { steps.push_back("AbortMail"); }

  private:
    void Step(const std::string& name) {
        steps.push_back(name);
        if (name == failAt) {
            throw std::runtime_error(name + " failed");
        }
    }
};

class PollingCycleTest : public ::testing::Test {
  protected:
    std::filesystem::path ConfigPath() const {
        return std::filesystem::path(dir_.path().toStdString()) / "config.ini";
    }
    std::unique_ptr<RecordingCycle> MakeCycle(const QString& period) {
        auto cycle = std::make_unique<RecordingCycle>(ConfigPath());
        cycle->Fields.period = period;
        cycle->SetMinuteLength(std::chrono::milliseconds(40));
        cycle->OnCycleError = [this](const QString& message) { errors_.push_back(message); };
        return cycle;
    }
    int Cycles(const RecordingCycle& cycle) const {
        return static_cast<int>(std::count(cycle.steps.begin(), cycle.steps.end(), "GetLocalIp"));
    }
    QTemporaryDir dir_;
    std::vector<QString> errors_;
};

}  // namespace

TEST_F(PollingCycleTest, FirstStartUsesTheDefaultsAndTheCycleWritesThem) {
    auto cycle = MakeCycle("Periodo");
    EXPECT_EQ(cycle->Fields.sender, "E-mail del remitente");
    EXPECT_EQ(cycle->Fields.recipient, "E-mail del destinatario");
    EXPECT_EQ(cycle->Fields.emuleDir, "Ruta de acceso de Emule");
    cycle->Timer1Timer();
    const IniFile ini(ConfigPath());
    EXPECT_EQ(ini.ReadString("config", "expediteur", "?"), "E-mail del remitente");
    EXPECT_EQ(ini.ReadString("config", "destinataire", "?"), "E-mail del destinatario");
    EXPECT_EQ(ini.ReadString("config", "periode", "?"), "Periodo");
    EXPECT_EQ(ini.ReadString("config", "emule", "?"), "Ruta de acceso de Emule");
}

TEST_F(PollingCycleTest, SettingsAreReadAsTheFileHoldsThem) {
    std::ofstream(ConfigPath()) << "[CONFIG]\nEXPEDITEUR=\nperiode=-3\nemule=\"/data/emule/\"\n";
    auto cycle = MakeCycle("-3");
    const PollingCycle reread(ConfigPath());
    EXPECT_EQ(reread.Fields.sender, "");
    EXPECT_EQ(reread.Fields.period, "-3");
    EXPECT_EQ(reread.Fields.emuleDir, "/data/emule/");
    EXPECT_EQ(reread.Fields.recipient, "E-mail del destinatario");
    cycle->Fields = reread.Fields;
    cycle->Timer1Timer();
    EXPECT_EQ(IniFile(ConfigPath()).ReadString("config", "periode", "?"), "-3");
}

TEST_F(PollingCycleTest, StepsRunInOrderAndAFailureSkipsOnlyTheRest) {
    const std::vector<std::string> all = {"GetLocalIp", "boucle", "infos", "InfoGenerales", "mail"};
    for (std::size_t failing = 0; failing <= all.size(); ++failing) {
        auto cycle = MakeCycle("5");
        cycle->failAt = failing < all.size() ? all[failing] : "";
        errors_.clear();
        cycle->Timer1Timer();
        const std::size_t ran = std::min(failing + 1, all.size());
        EXPECT_EQ(cycle->steps, std::vector<std::string>(all.begin(), all.begin() + ran));
        EXPECT_EQ(errors_.size(), failing < all.size() ? 1u : 0u);
        // The closing steps ran whatever happened.
        EXPECT_TRUE(cycle->Memo2.empty());
        EXPECT_TRUE(cycle->OnlineSigText.empty());
        EXPECT_FALSE(cycle->CycleRunning());
    }
}

TEST_F(PollingCycleTest, AConfigThatCannotBeWrittenEndsEveryCycleAtItsFirstStep) {
    auto cycle = std::make_unique<RecordingCycle>(ConfigPath() / "no-such-dir" / "config.ini");
    cycle->OnCycleError = [this](const QString& message) { errors_.push_back(message); };
    cycle->Timer1Timer();
    EXPECT_TRUE(cycle->steps.empty());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].contains("config.ini"));
}

TEST_F(PollingCycleTest, CyclesComeOnePeriodApartAndFailuresDoNotStopPolling) {
    auto cycle = MakeCycle("1");
    cycle->failAt = "boucle";
    cycle->Start();
    EXPECT_TRUE(cycle->Armed());
    testsupport::RunEventLoopFor(20);
    EXPECT_EQ(Cycles(*cycle), 0) << "the first cycle waits one whole period";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Cycles(*cycle) >= 3; }, 3000));
    EXPECT_GE(errors_.size(), 3u);
    cycle->Stop();
    const int cyclesAtStop = Cycles(*cycle);
    testsupport::RunEventLoopFor(150);
    EXPECT_EQ(Cycles(*cycle), cyclesAtStop) << "no cycle after Stop";
    EXPECT_EQ(cycle->steps.back(), "AbortMail");
}

TEST_F(PollingCycleTest, PeriodsThatAreNotANumberOfMinutesNeverFire) {
    for (const QString period : {"0", "", "Periodo", "1.5", "-0"}) {
        auto cycle = MakeCycle(period);
        cycle->Start();
        EXPECT_TRUE(cycle->Polling());
        EXPECT_FALSE(cycle->Armed()) << period.toStdString();
        testsupport::RunEventLoopFor(60);
        EXPECT_EQ(Cycles(*cycle), 0) << period.toStdString();
        cycle->Stop();
        EXPECT_FALSE(cycle->Polling());
    }
}

TEST_F(PollingCycleTest, ANegativePeriodCountsAsItsAbsoluteValue) {
    auto cycle = MakeCycle("-1");
    cycle->Start();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Cycles(*cycle) >= 2; }, 3000));
}

TEST_F(PollingCycleTest, PeriodsLongerThanOneTimerStillArm) {
    // 100,000 minutes do not fit a 32-bit millisecond interval.
    auto cycle = MakeCycle("100000");
    cycle->SetMinuteLength(std::chrono::milliseconds(60000));
    cycle->Start();
    EXPECT_TRUE(cycle->Armed());
    testsupport::RunEventLoopFor(20);
    EXPECT_EQ(Cycles(*cycle), 0);
}
