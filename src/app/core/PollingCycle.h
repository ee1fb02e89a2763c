#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/DownloadHistory.h"
#include "app/core/Settings.h"
#include "emule/EmulePreferences.h"
#include "emule/NetworkFacts.h"
#include "emule/OnlineSignature.h"
#include "emule/PartMetFile.h"
#include "mail/MailDispatch.h"
#include "report/StatusReport.h"

class Alerts;
class MailQueue;

// What a cycle reads about eMule and the machine. It is kept from cycle to cycle: a value that
// cannot be read this time keeps the previous cycle's.
struct CycleFacts {
    OnlineSignatureValues OnlineSig;              // the seven online-signature values
    QString Nickname;                             // eMule nickname
    std::vector<std::filesystem::path> TempDirs;  // eMule's temporary directories
    std::filesystem::path IncomingDir;            // where eMule puts completed downloads
    QString LocalIp;
    QString DnsServer;
    // When onlinesig.dat was last written (Unix time; 0 unknown), and how often eMule writes it.
    std::int64_t OnlineSigWrittenAt = 0;
    std::int64_t OnlineSigInterval = 5;
    // The report is a test mail's: its subject and first line say so.
    bool TestMail = false;
    // The report's bound: smaller when the submission server offered a smaller SIZE.
    std::size_t ReportBytes = statusreport::kReportBytes;
    // What this cycle found wrong without giving up (the report is still mailed).
    std::vector<QString> Warnings;
};

// A composed report: the HTML the mail shows, and the same report as plain text.
struct ComposedReport {
    statusreport::ReportBuffer Memo2;        // HTML, Latin-1 lines
    statusreport::ReportBuffer PlainReport;  // plain text, UTF-8 lines
    std::string Subject = {};                // Latin-1, with the report's summary
    // What this report found of each download, for the next one to measure against.
    std::optional<statusreport::ReportHistory> History = std::nullopt;
    // Worth a log line (a download history that could not be used).
    std::vector<QString> Notes = {};
};

// The work of one cycle, in three steps run in this order. A step that cannot do its work
// throws with a message for the user, and the steps after it are skipped.
class CycleSteps {
  public:
    virtual ~CycleSteps() = default;
    // Reads eMule's state and the machine's network facts into |facts|.
    virtual void Collect(const Settings& settings, CycleFacts& facts) = 0;
    // What Collect reads, writing no file: the network facts first, so that a throw about
    // eMule's part still leaves them in |facts|.
    virtual void CollectReadOnly(const Settings& settings, CycleFacts& facts) = 0;
    // The report of |facts|.
    virtual ComposedReport Compose(const CycleFacts& facts) = 0;
    // Starts keeping what a cycle's report found for the next report (a preview keeps
    // nothing). It may go on while the mail is sent; the next Compose waits for it.
    virtual void RememberReport(ComposedReport&) {}
    // Waits for the report last remembered: the reason when it could not be kept, told once.
    virtual std::optional<QString> Remembered() { return std::nullopt; }
    // A server took the report last remembered: the next report measures against it alone.
    virtual void ReportDelivered() {}
    // Starts mailing the report; false when the previous mail is still being sent. |done|
    // hears how the mail ended, once.
    virtual bool Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) = 0;
    // Drops a mail in progress; it still ends through its |done|.
    virtual void AbortDispatch() = 0;
    virtual bool MailInProgress() const = 0;
};

// The steps that mail eMule's status: its files, the machine's network facts, the HTML report,
// and the mail through the recipient's mail exchangers.
class ReportSteps final : public CycleSteps {
  public:
    // |clock| times the mail's waits (DNS, SMTP deadlines, the QUIT grace).
    explicit ReportSteps(Clock& clock = SystemClock());

    // Reads eMule's settings file once, switches eMule's online signature on in it (never
    // creating one), then reads the signature and the settings' values, then the network
    // facts: on a first run the signature does not exist until it is switched on. A signature
    // that cannot be switched on is a warning.
    void Collect(const Settings& settings, CycleFacts& facts) override;
    // Without switching the signature on: a first run has none to read yet.
    void CollectReadOnly(const Settings& settings, CycleFacts& facts) override;
    // infos, then decryptmet, measured against the history of the last report delivered
    // (DeliveredHistoryFile while a later one is not, else HistoryFile).
    ComposedReport Compose(const CycleFacts& facts) override;
    // The same page handed to |page| line by line as it is composed (a page printed): the
    // answer holds the notes and, when asked for, the plain text, but neither the page nor a
    // history to remember.
    ComposedReport ComposeInto(const CycleFacts& facts, statusreport::PageSink& page);
    // Writes the report's history to HistoryFile on a worker: megabytes for thousands of
    // downloads, which the mail need not wait for.
    void RememberReport(ComposedReport& report) override;
    std::optional<QString> Remembered() override;
    void ReportDelivered() override;
    // mail.
    bool Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) override;
    void AbortDispatch() override { Mail.Abort(); }
    bool MailInProgress() const override { return Mail.MailInProgress(); }

    // Parts of Collect; none of them writes a file. The settings file is read once, its
    // warnings added to |facts|, and handed to the parts that use it.
    EmuleSettingsFile ReadEmuleSettings(const std::filesystem::path& emuleDir,
                                        CycleFacts& facts) const;
    void boucle(const std::filesystem::path& emuleDir, const EmuleSettingsFile& emuleSettings,
                CycleFacts& facts) const;
    void ReadPreferences(const std::filesystem::path& emuleDir,
                         const EmuleSettingsFile& emuleSettings, CycleFacts& facts) const;
    void GetLocalIp(CycleFacts& facts) const;
    std::size_t ReportBytesFor(const Settings& settings) const;
    void InfoGenerales(CycleFacts& facts) const;

    // The MX query and the SMTP dialogue; its Edit3 holds the mail exchanger last used.
    MailDispatch Mail;
    // Where Mail's submission password comes from (Mail.Secrets points to it).
    std::unique_ptr<SecretSource> Passwords;
    // Where an OAuth 2 login's access token comes from (Mail.Tokens points to it).
    std::unique_ptr<AccessTokenSource> Tokens;
    TPartMetFile PartMetFile1;
    std::filesystem::path HistoryFile = DefaultHistoryFile();
    // Without it, Compose leaves the plain text out (a report printed, not mailed).
    bool ComposePlainText = true;
    NetworkFactsSource NetworkFacts = SystemNetworkFacts();
    // A DNS server given on the command line replaces the system's.
    std::optional<QString> DnsServerOverride;

  private:
    // Composing reads the history a write may still be replacing.
    void FinishRemembering();
    std::filesystem::path MeasuredAgainst() const;

    std::function<void(const MailOutcome&)> mailDone_;
    std::optional<QString> unremembered_;
    // Last: a write in progress ends before the rest of the steps goes.
    std::future<std::optional<QString>> remembering_;
};

// "Enviar prueba": the window's fields as they stand, and who hears how the mail goes.
struct TestMail {
    Settings fields;                      // sender, recipient, eMule's directory, server keys
    std::optional<std::string> password;  // typed in the window (UTF-8); unset: the stored one
    std::function<void(MailStep)> onStep;
    std::function<void()> onWaiting;  // another mail is being sent first
    std::function<void(const MailOutcome&)> onDone;
};

// The polling cycle. It owns no window: the window shows it and forwards clicks; headless mode
// drives it directly.
//
// Schedule: Start arms a single-shot timer; the first cycle runs one full period after Start,
// each next one a full period after the previous cycle ended. The period is |period| minutes;
// 0 or a text that is not a whole number arms nothing. Waiting costs no CPU.
class PollingCycle {
  public:
    explicit PollingCycle(std::filesystem::path configIni,
                          std::unique_ptr<CycleSteps> steps = std::make_unique<ReportSteps>(),
                          Clock& clock = SystemClock());
    ~PollingCycle();
    PollingCycle(const PollingCycle&) = delete;
    PollingCycle& operator=(const PollingCycle&) = delete;

    // The settings fields. Read from config.ini at construction (initialisationini). The cycle
    // never writes them back: config.ini holds what the user saved, and only what the user
    // changes through the program is written, by the program's part that changed it.
    Settings Fields;
    const std::filesystem::path& ConfigIni() const;

    // Values of the command line that win over config.ini's (--emule-dir): applied to Fields
    // now and at every later read, never written.
    void SetOverrides(std::function<void(Settings&)> overrides);
    // Without a window to edit them (--headless), config.ini is read again as each cycle
    // begins: a value the user changed in the file takes effect from that cycle on, said once.
    void RereadSettingsEachCycle(bool reread);

    // Start (Button2Click) and Stop (Button3Click). Stop also drops a mail in progress.
    void Start();
    void Stop();
    // Closing: stop; nothing is written.
    void Close();
    bool Polling() const;
    bool CycleRunning() const;
    // Whether the next cycle is due at some time.
    bool Armed() const;
    // When the next cycle is due; nothing while none is armed.
    std::optional<QDateTime> NextCycleAt() const;
    // The cycle's clock's time now.
    QDateTime Now() const;
    bool MailInProgress() const;

    // One polling cycle: the settings read again when asked, then the steps. A failed step is
    // reported through OnCycleError and skips the steps after it; polling goes on.
    void Timer1Timer();

    // Mails one report now with |test|'s fields instead of the cycle's, through the queue of
    // the cycle's own mails, after any mail being sent. The report is composed from the
    // fields' eMule directory without writing eMule's files; when they cannot be read, a short
    // report says why, so that the mail still shows the way to the recipient works. Settings
    // that cannot be used end it at once, before anything is read or sent.
    void SendTest(TestMail test);
    // "Cancelar": a test mail waiting behind others ends unsent, one being sent is dropped;
    // each ends through its onDone, as stopped.
    void CancelTest();

    // Length of a "minute" (whole-program tests shorten it).
    void SetMinuteLength(std::chrono::milliseconds length);
    // False: a failed mail is never tried again (one cycle, --once).
    void SetRetries(bool retries);
    // Reports and alerts wait in this directory from before their first attempt until a
    // server accepted them; Start sends what it holds first.
    void UseOutbox(const std::filesystem::path& directory);
    // Leaving the program: no new attempt starts, polling stops; the mail in flight may end
    // (MailSending) and is then the last. What is not sent stays in the outbox.
    void StopForExit();
    bool MailSending() const;
    // Reports and alerts not yet accepted by a server.
    std::size_t UnsentMails() const;

    // Events (an empty one is skipped).
    std::function<void(const QString& message)> OnCycleError;  // a step failed
    std::function<void(const QString& message)> OnWarning;     // wrong, but the cycle goes on
    std::function<void(const QString& status)> OnStatus;       // one-line status of the cycle
    std::function<void()> OnStateChanged;                      // start, stop, cycle begin/end
    std::function<void(const MailOutcome&)> OnMailOutcome;     // how each mail attempt ended
    // How each report or alert ended (test mails are their caller's): the outcome as the mail
    // judged it, whose facts let the window word its advice.
    std::function<void(const MailOutcome&)> OnPollingMailEnded;
    // How the cycle's messages name settings: config.ini keys (the command line) or the
    // window's fields.
    SettingNaming Naming = SettingNaming::ConfigKeys;
    std::function<void()> OnMailBusy;  // a cycle's mail skipped: the previous one still runs

    // Alerts (config.ini avis): watched while polling, mailed one at a time with the reports
    // through the same steps; their events and outcomes reach OnStatus and OnMailOutcome.
    // The DNS server for an alert mailed before any cycle found one.
    std::function<QString()> AlertDnsServer;
    Alerts& AlertsOfCycle();

  private:
    struct State;

    void RereadSettings();
    void RunSteps();
    void Collect();
    void Arm();
    void MailEnded(const MailOutcome& outcome);
    void WarnUnremembered();
    void Warn(const QString& message);
    void Status(const QString& status);
    QString DnsServerFor(const CycleFacts& facts) const;
    void ChangedState();

    std::unique_ptr<State> state_;
};
