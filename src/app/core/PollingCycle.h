#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Settings.h"
#include "emule/NetworkFacts.h"
#include "emule/OnlineSignature.h"
#include "emule/PartMetFile.h"
#include "mail/MailDispatch.h"

// The polling cycle and the state its steps hand to one another. It owns no window: the
// window shows it and forwards clicks; headless mode drives it directly.
//
// Schedule: Start arms a single-shot timer; the first cycle runs one full period after Start,
// each next one a full period after the previous cycle ended. The period is |period| minutes;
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
    std::vector<std::string> PlainReport;         // the same report as plain text
    std::string OnlineSigText;                    // raw online signature of this cycle
    OnlineSignatureValues OnlineSig;              // the seven online-signature values
    QString Nickname;                             // eMule nickname
    std::vector<std::filesystem::path> TempDirs;  // eMule's temporary directories
    QString LocalIp;
    QString DnsServer;

    // The mail: MX query and SMTP dialogue. Its Edit3 holds the mail exchanger last used.
    MailDispatch Dispatch;
    bool MailInProgress() const { return Dispatch.MailInProgress(); }

    // The components the steps use.
    TPartMetFile PartMetFile1;
    NetworkFactsSource NetworkFacts = SystemNetworkFacts();
    // A DNS server given on the command line replaces the system's.
    std::optional<QString> DnsServerOverride;

    // eMule's directory as a path (the directory field, with or without its separator).
    std::filesystem::path EmuleDir() const;
    // The report of eMule's state now, composed from the values the steps last read. With
    // writePreferences false it changes no file (the --report mode).
    void ComposeReport(bool writePreferences);

    // Events (an empty one is skipped).
    std::function<void(const QString& message)> OnCycleError;  // a step failed
    std::function<void(const QString& status)> OnStatus;       // one-line status of the cycle
    std::function<void()> OnStateChanged;                      // start, stop, cycle begin/end
    std::function<void(const MailOutcome&)> OnMailOutcome;     // how each mail attempt ended
    std::function<void()> OnMailBusy;  // a cycle's mail skipped: the previous one still runs

    // Steps 2 to 6 of the cycle, in this order. Each may throw; the ones after it are skipped.
    virtual void GetLocalIp();
    virtual void boucle();
    virtual void infos();
    virtual void InfoGenerales();
    virtual void mail();

  protected:
    // Stop's part for the mail: drop a dialogue in progress.
    virtual void AbortMail();

    void Status(const QString& status);

  private:
    void Arm();
    void ArmFor(std::chrono::milliseconds remaining);
    void TimerFired();
    void ChangedState();

    std::filesystem::path configIni_;
    std::unique_ptr<SecretSource> secrets_;
    QTimer timer_;
    std::chrono::milliseconds minute_{60000};
    std::chrono::milliseconds remaining_{0};
    bool polling_ = false;
    bool cycleRunning_ = false;
    bool mailStarted_ = false;
};
