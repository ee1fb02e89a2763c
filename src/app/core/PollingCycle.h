#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/Settings.h"

// The polling cycle and the state its steps hand to one another. It owns no window: the
// window shows it and forwards clicks; headless mode drives it directly.
//
// Schedule: Start arms a single-shot timer; the first cycle runs one full period after Start,
// each next one a full period after the previous cycle ended. The period is |Edit4| minutes;
// 0 or a text that is not a whole number arms nothing. Waiting costs no CPU.
class PollingCycle : public QObject {
    Q_OBJECT
  public:
    explicit PollingCycle(std::filesystem::path configIni, QObject* parent = nullptr);
    ~PollingCycle() override;

    // The settings fields. Read from config.ini at construction (initialisationini).
    Settings Fields;
    const std::filesystem::path& ConfigIni() const { return configIni_; }

    // Start (Button2Click) and Stop (Button3Click). Stop also drops a mail in progress.
    void Start();
    void Stop();
    // Closing: stop, then save the settings (throws IniWriteError when that fails).
    void Close();
    bool Polling() const { return polling_; }
    bool StopRequested() const { return stopRequested_; }
    bool CycleRunning() const { return cycleRunning_; }
    // When the next cycle is due, if one is armed.
    bool Armed() const { return timer_.isActive() || remaining_.count() > 0; }

    // One polling cycle (Timer1Timer). Errors of a step are reported through OnCycleError;
    // the closing steps always run and polling goes on.
    void Timer1Timer();

    // Step 1: saveini.
    void saveini();

    // Length of a "minute" (tests shorten it).
    void SetMinuteLength(std::chrono::milliseconds length) { minute_ = length; }

    // The state kept from step to step and from cycle to cycle.
    std::vector<std::string> Memo2;               // the report buffer, Latin-1 lines
    std::string OnlineSigText;                    // raw online signature of this cycle
    std::array<std::string, 7> OnlineSig;         // the seven online-signature values
    QString Nickname;                             // eMule nickname
    std::vector<std::filesystem::path> TempDirs;  // eMule's temporary directories
    QString LocalIp;
    QString DnsServer;
    QString Edit3 = QStringLiteral("Edit3");  // the mail exchanger's host name
    bool MailInProgress = false;

    // Events (an empty one is skipped).
    std::function<void(const QString& message)> OnCycleError;  // a step failed
    std::function<void(const QString& status)> OnStatus;       // one-line status of the cycle
    std::function<void()> OnStateChanged;                      // start, stop, cycle begin/end

  protected:
    // Steps 2 to 6 of the cycle, in this order. Each may throw; the ones after it are skipped.
    virtual void GetLocalIp();
    virtual void boucle();
    virtual void infos();
    virtual void InfoGenerales();
    virtual void mail();
    // Stop's part for the mail: drop a dialogue in progress.
    virtual void AbortMail();

    void Status(const QString& status);

  private:
    void Arm();
    void ArmFor(std::chrono::milliseconds remaining);
    void TimerFired();
    void ChangedState();

    std::filesystem::path configIni_;
    QTimer timer_;
    std::chrono::milliseconds minute_{60000};
    std::chrono::milliseconds remaining_{0};
    bool polling_ = false;
    bool stopRequested_ = false;
    bool cycleRunning_ = false;
};
