#include "app/core/PollingCycle.h"

#include <algorithm>
#include <exception>
#include <future>
#include <limits>
#include <system_error>

#include "app/core/MailQueue.h"
#include "app/core/MailSender.h"
#include "app/core/SettingsCheck.h"
#include "app/core/alerts/Alerts.h"
#include "emule/EmulePreferences.h"
#include "report/ComposedAt.h"
#include "report/StatusReport.h"
#include "texts/InterfaceTexts.h"

namespace {

// The sign of the period is ignored and an overflow is capped: with a minute of 60000 ms, 5 and -5
// both give 300000 ms, and 0 gives 0, which Arm() takes as no timer.
std::chrono::milliseconds PeriodLength(const QString& periodText,
                                       std::chrono::milliseconds minute) {
    const long long value = PeriodValue(periodText);
    // |LLONG_MIN| does not exist; such a period is as long as can be anyway.
    const long long minutes = value == std::numeric_limits<long long>::min()
                                  ? std::numeric_limits<long long>::max()
                                  : std::llabs(value);
    // At least 1, as the next line divides by it; dividing there tests for overflow without
    // overflowing itself.
    const long long perMinute = std::max<long long>(minute.count(), 1);
    if (minutes > std::numeric_limits<long long>::max() / perMinute) {
        return std::chrono::milliseconds::max();
    }
    return std::chrono::milliseconds(minutes * perMinute);
}

// A report composed without a summary (eMule could not be read) still has a subject.
std::string SubjectOf(const ComposedReport& report, bool test = false) {
    if (!report.Subject.empty()) {
        return report.Subject;
    }
    return LoadText(test ? texts::TestMailSubject : texts::MailSubject);
}

void RequireDirectory(const Settings& settings) {
    std::error_code error;
    // The error_code form returns false instead of throwing, so a missing or unreachable path
    // gives the same readable message with the directory as configured.
    if (!std::filesystem::is_directory(EmuleDirectory(settings), error)) {
        throw std::runtime_error(
            LoadQText(texts::EmuleDirNotFound).arg(settings.emuleDir).toLocal8Bit().toStdString());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ReportSteps::ReportSteps(Clock& clock) : Mail(clock) {
    // The listener is looked up when the outcome arrives, not when the mail starts, so Dispatch()
    // can change it by setting mailDone_ alone.
    Mail.OnOutcome = [this](const MailOutcome& outcome) {
        if (mailDone_) {
            mailDone_(outcome);
        }
    };
}

// A submission server that offered a SIZE at its last greeting bounds the report to fit it.
std::size_t ReportSteps::ReportBytesFor(const Settings& settings) const {
    std::string server;
    try {
        // As the dispatch names it (lower case, IDNA): "SMTP.Example.org" is the same server.
        server = ParseSubmissionServer(settings.server, {});
    } catch (const std::exception&) {
        // The mail itself says what is wrong with the setting.
    }
    return statusreport::ReportBytesWithin(server.empty() ? std::nullopt
                                                          : Mail.SizeOffered(server));
}

void ReportSteps::Collect(const Settings& settings, CycleFacts& facts) {
    facts.ReportBytes = ReportBytesFor(settings);
    RequireDirectory(settings);
    const std::filesystem::path emuleDir = EmuleDirectory(settings);
    EmuleSettingsFile emuleSettings = ReadEmuleSettings(emuleDir, facts);
    // A signature that cannot be switched on leaves eMule as it was; what can be read still
    // makes a report.
    if (std::optional<QString> stillOff = SwitchOnlineSignatureOn(emuleSettings)) {
        facts.Warnings.push_back(std::move(*stillOff));
    }
    boucle(emuleDir, emuleSettings, facts);
    ReadPreferences(emuleDir, emuleSettings, facts);
    GetLocalIp(facts);
    InfoGenerales(facts);
}

void ReportSteps::CollectReadOnly(const Settings& settings, CycleFacts& facts) {
    facts.ReportBytes = ReportBytesFor(settings);
    GetLocalIp(facts);
    InfoGenerales(facts);
    RequireDirectory(settings);
    const std::filesystem::path emuleDir = EmuleDirectory(settings);
    const EmuleSettingsFile emuleSettings = ReadEmuleSettings(emuleDir, facts);
    boucle(emuleDir, emuleSettings, facts);
    ReadPreferences(emuleDir, emuleSettings, facts);
}

EmuleSettingsFile ReportSteps::ReadEmuleSettings(const std::filesystem::path& emuleDir,
                                                 CycleFacts& facts) const {
    EmuleSettingsFile emuleSettings = ReadEmuleSettingsFile(emuleDir);
    facts.Warnings.insert(facts.Warnings.end(), emuleSettings.Warnings.begin(),
                          emuleSettings.Warnings.end());
    return emuleSettings;
}

void ReportSteps::boucle(const std::filesystem::path& emuleDir,
                         const EmuleSettingsFile& emuleSettings, CycleFacts& facts) const {
    facts.OnlineSig = ::boucle(emuleDir, &emuleSettings).Values;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(emuleDir / "onlinesig.dat", error);
    facts.OnlineSigWrittenAt =
        error ? 0
              : std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::file_clock::to_sys(written).time_since_epoch())
                    .count();
}

void ReportSteps::ReadPreferences(const std::filesystem::path& emuleDir,
                                  const EmuleSettingsFile& emuleSettings, CycleFacts& facts) const {
    EmulePreferences preferences = PreferencesOf(emuleDir, emuleSettings);
    facts.Nickname = std::move(preferences.Nick);
    facts.TempDirs = std::move(preferences.TempDirs);
    facts.IncomingDir = std::move(preferences.IncomingDir);
    facts.OnlineSigInterval = preferences.SignatureInterval;
    // A download directory that cannot be listed would otherwise just show no downloads.
    facts.Warnings.insert(facts.Warnings.end(), preferences.Warnings.begin(),
                          preferences.Warnings.end());
}

void ReportSteps::GetLocalIp(CycleFacts& facts) const {
    facts.LocalIp = QString::fromStdString(::GetLocalIp(NetworkFacts));
}

void ReportSteps::InfoGenerales(CycleFacts& facts) const {
    facts.DnsServer =
        DnsServerOverride
            ? *DnsServerOverride
            : QString::fromStdString(::InfoGenerales(NetworkFacts, facts.DnsServer.toStdString()));
}

namespace {

// infos, then decryptmet into |page|, measured against the history in |historyFile|.
ComposedReport ComposePage(const CycleFacts& facts, const std::filesystem::path& historyFile,
                           bool plainText, TPartMetFile& reader, statusreport::PageSink& page,
                           statusreport::ReportHistory* found) {
    ComposedReport report;
    statusreport::ProgressInputs progress;
    progress.previous =
        LoadHistory(historyFile, [&](const QString& note) { report.Notes.push_back(note); });
    progress.incomingDir = facts.IncomingDir;
    progress.maxBytes = facts.ReportBytes;
    statusreport::ReportBuffer* text = plainText ? &report.PlainReport : nullptr;
    statusreport::InfosOptions options;
    options.age.writtenAt = facts.OnlineSigWrittenAt;
    options.age.writeInterval = facts.OnlineSigInterval;
    options.test = facts.TestMail;
    statusreport::infos(page, facts.Nickname, facts.OnlineSig, text, options);
    statusreport::ReportSummary summary;
    statusreport::decryptmet(page, facts.TempDirs, facts.LocalIp, reader,
                             statusreport::UserDecimalSeparator(), text, progress, found, &summary);
    report.Subject = statusreport::ReportSubject(
        summary, facts.OnlineSig.IsConnected() && !statusreport::IsStale(options.age),
        facts.TestMail);
    return report;
}

}  // namespace

std::filesystem::path ReportSteps::MeasuredAgainst() const {
    const std::filesystem::path delivered = DeliveredHistoryFile(HistoryFile);
    std::error_code error;
    return std::filesystem::exists(delivered, error) ? delivered : HistoryFile;
}

ComposedReport ReportSteps::Compose(const CycleFacts& facts) {
    FinishRemembering();
    statusreport::ReportBuffer lines;
    statusreport::BufferSink page(lines);
    statusreport::ReportHistory found;
    ComposedReport report =
        ComposePage(facts, MeasuredAgainst(), ComposePlainText, PartMetFile1, page, &found);
    report.Memo2 = std::move(lines);
    report.History = std::move(found);
    return report;
}

ComposedReport ReportSteps::ComposeInto(const CycleFacts& facts, statusreport::PageSink& page) {
    FinishRemembering();
    return ComposePage(facts, MeasuredAgainst(), ComposePlainText, PartMetFile1, page, nullptr);
}

void ReportSteps::RememberReport(ComposedReport& report) {
    if (!report.History) {
        return;
    }
    FinishRemembering();
    remembering_ = std::async(
        std::launch::async,
        [file = HistoryFile,
         history = std::move(*report.History)]() mutable noexcept -> std::optional<QString> {
            // Freed here too: ten thousand names and hashes are as many frees,
            // which the waiting thread need not make.
            const statusreport::ReportHistory written = std::move(history);
            try {
                if (std::optional<QString> failure = KeepDeliveredHistory(file)) {
                    return failure;
                }
                return SaveHistory(file, written);
            } catch (const std::exception& error) {
                return QString::fromLocal8Bit(error.what());
            }
        });
    report.History.reset();
}

// get() leaves the future invalid, so calling this again returns at once. A later success does not
// erase a failure that Remembered() has not yet handed out.
void ReportSteps::FinishRemembering() {
    if (!remembering_.valid()) {
        return;
    }
    if (std::optional<QString> failure = remembering_.get()) {
        unremembered_ = std::move(failure);
    }
}

void ReportSteps::ReportDelivered() {
    FinishRemembering();
    std::error_code error;
    std::filesystem::remove(DeliveredHistoryFile(HistoryFile), error);
}

std::optional<QString> ReportSteps::Remembered() {
    FinishRemembering();
    return std::exchange(unremembered_, std::nullopt);
}

// Returns false when the dispatch refuses the mail. The new listener is in place before mail()
// runs, so an outcome given during that call would reach it; on refusal or exception the earlier
// listener is put back, because its mail may still be under way.
bool ReportSteps::Dispatch(MailRequest request, std::function<void(const MailOutcome&)> done) {
    // A mail still being sent keeps its own listener.
    auto previous = std::exchange(mailDone_, std::move(done));
    bool started = false;
    try {
        started = Mail.mail(std::move(request));
    } catch (...) {
        mailDone_ = std::move(previous);
        throw;
    }
    if (!started) {
        mailDone_ = std::move(previous);
    }
    return started;
}

// ---------------------------------------------------------------------------------------------

struct PollingCycle::State {
    State(std::filesystem::path configIni, std::unique_ptr<CycleSteps> steps, Clock& clock)
        : configIni(std::move(configIni)), steps(std::move(steps)), clock(clock) {}

    std::filesystem::path configIni;
    std::unique_ptr<CycleSteps> steps;
    Clock& clock;
    std::unique_ptr<SingleShotTimer> timer;
    std::chrono::milliseconds minute{60000};
    CycleFacts facts;
    // Reports and alerts share the steps' dispatch, one mail at a time.
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<MailQueue> queue;
    std::unique_ptr<Alerts> alerts;
    bool polling = false;
    bool cycleRunning = false;
    std::optional<QDateTime> nextCycleAt;
    std::function<void(Settings&)> overrides;
    bool rereadEachCycle = false;
};

PollingCycle::PollingCycle(std::filesystem::path configIni, std::unique_ptr<CycleSteps> steps,
                           Clock& clock)
    : Fields(ReadSettings(configIni)),
      state_(std::make_unique<State>(std::move(configIni), std::move(steps), clock)) {
    state_->timer = clock.MakeTimer([this] { Timer1Timer(); });
    state_->queue = std::make_unique<MailQueue>(
        [this](MailRequest request, MailQueue::Done done) {
            // Checked before anything goes on the wire, for reports and alerts alike; a test mail
            // comes with the window's own, checked when it was asked for.
            if (!request.submission) {
                // Read as the mail leaves: a mail that waited goes where the user now says.
                request.recipient = Fields.recipient;
                CheckMailAddresses(Fields, ConfigIni(), Naming);
                try {
                    request.submission =
                        ParseSubmissionSettings(SubmissionKeysOf(Fields), ConfigIni());
                } catch (const SettingsError& error) {
                    if (Naming == SettingNaming::ConfigKeys) {
                        throw;
                    }
                    throw std::runtime_error(SettingsErrorText(error).toLocal8Bit().toStdString());
                }
            }
            return state_->steps->Dispatch(std::move(request), std::move(done));
        },
        clock);
    state_->queue->OnRetry = [this](const QString& text) { Status(text); };
    state_->queue->OnLog = [this](const QString& text) { Warn(text); };
    state_->queue->OnReportAccepted = [this] { state_->steps->ReportDelivered(); };
    state_->queue->BeforeReportLeaves = [this](MailRequest& request, qint64 created) {
        // Later than the next report would have been: it must not read as news.
        const auto period = PeriodLength(Fields.period, state_->minute);
        const qint64 late = state_->clock.Now().toMSecsSinceEpoch() - created;
        if (period.count() > 0 && late > period.count()) {
            statusreport::MarkComposedAt(request.report, &request.plainText,
                                         QDateTime::fromMSecsSinceEpoch(created));
        }
    };
    state_->alerts = std::make_unique<Alerts>(clock, *state_->queue);
    state_->alerts->DnsServer = [this] { return DnsServerFor(state_->facts); };
    state_->alerts->OnEvent = [this](const AlertEvent& event) { Status(DescribeAlert(event)); };
    state_->alerts->OnOutcome = [this](const MailOutcome& outcome) {
        MailOutcome alert = outcome;
        alert.text = LoadQText(texts::OutcomeAlert).arg(outcome.text);
        MailEnded(alert);
    };
}

PollingCycle::~PollingCycle() {
    // The timers and a mail in progress call back into this object: they go first.
    state_->alerts.reset();
    // The queue's dispatch uses the steps, and the alerts were built on the queue: hence alerts,
    // queue, steps.
    state_->queue.reset();
    state_->timer.reset();
    state_->steps.reset();
}

const std::filesystem::path& PollingCycle::ConfigIni() const {
    return state_->configIni;
}

bool PollingCycle::Polling() const {
    return state_->polling;
}

bool PollingCycle::CycleRunning() const {
    return state_->cycleRunning;
}

bool PollingCycle::Armed() const {
    return state_->timer->Active();
}

std::optional<QDateTime> PollingCycle::NextCycleAt() const {
    return state_->nextCycleAt;
}

QDateTime PollingCycle::Now() const {
    return state_->clock.Now();
}

bool PollingCycle::MailInProgress() const {
    return state_->queue->Busy() || state_->steps->MailInProgress();
}

Alerts& PollingCycle::AlertsOfCycle() {
    return *state_->alerts;
}

// A timer already running keeps its length until the next Arm(), and the alerts get the new one
// only at Start().
void PollingCycle::SetMinuteLength(std::chrono::milliseconds length) {
    state_->minute = length;
    state_->queue->SetMinuteLength(length);
}

void PollingCycle::SetRetries(bool retries) {
    state_->queue->Retries = retries;
}

void PollingCycle::UseOutbox(const std::filesystem::path& directory) {
    state_->outbox = std::make_unique<Outbox>(directory);
    state_->outbox->OnLog = [this](const QString& line) { Warn(line); };
    state_->queue->Box = state_->outbox.get();
}

void PollingCycle::StopForExit() {
    state_->queue->StopStarting();
    state_->polling = false;
    state_->alerts->Stop();
    state_->timer->Stop();
    state_->nextCycleAt.reset();
    ChangedState();
}

bool PollingCycle::MailSending() const {
    return state_->queue->Sending();
}

std::size_t PollingCycle::UnsentMails() const {
    return state_->queue->Unsent();
}

void PollingCycle::Start() {
    state_->polling = true;
    state_->alerts->Start(Fields, state_->minute);
    // Mail a stop or a crash left behind goes first, without waiting for a cycle.
    state_->queue->Replay([this](const MailOutcome& outcome) {
        MailOutcome replayed = outcome;
        replayed.text = LoadQText(texts::OutboxOutcome).arg(outcome.text);
        MailEnded(replayed);
    });
    Arm();
    ChangedState();
}

void PollingCycle::Stop() {
    state_->polling = false;
    state_->alerts->Stop();
    state_->queue->DropRetry();
    state_->timer->Stop();
    state_->nextCycleAt.reset();
    state_->steps->AbortDispatch();
    ChangedState();
}

void PollingCycle::Close() {
    if (state_->polling) {
        Stop();
    }
}

void PollingCycle::SetOverrides(std::function<void(Settings&)> overrides) {
    state_->overrides = std::move(overrides);
    if (state_->overrides) {
        state_->overrides(Fields);
    }
}

void PollingCycle::RereadSettingsEachCycle(bool reread) {
    state_->rereadEachCycle = reread;
}

// A file that cannot be read now (or is gone) leaves the values as they were: the reports go on.
void PollingCycle::RereadSettings() {
    Settings read;
    std::error_code missing;
    if (!std::filesystem::exists(state_->configIni, missing)) {
        return;
    }
    try {
        read = ReadSettings(state_->configIni);
    } catch (const std::exception& error) {
        Warn(QString::fromLocal8Bit(error.what()));
        return;
    }
    if (state_->overrides) {
        state_->overrides(read);
    }
    if (read == Fields) {
        return;
    }
    const std::vector<QString> changed = ChangedKeys(Fields, read);
    // The alerts keep what they were started with: what they watch, when and from whom.
    const bool alertsChanged = read.alerts != Fields.alerts ||
                               read.alertDelay != Fields.alertDelay ||
                               read.emuleDir != Fields.emuleDir || read.sender != Fields.sender;
    const bool languageChanged = read.language != Fields.language;
    Fields = std::move(read);
    if (languageChanged) {
        texts::SetLanguage(Fields.language);
    }
    if (alertsChanged && state_->polling) {
        state_->alerts->Stop();
        state_->alerts->Start(Fields, state_->minute);
    }
    Status(LoadQText(texts::StatusSettingsReread)
               .arg(QStringList(changed.begin(), changed.end()).join(QStringLiteral(", ")),
                    QString::fromStdString(state_->configIni.string())));
}

void PollingCycle::Arm() {
    state_->timer->Stop();
    state_->nextCycleAt.reset();
    const auto period = PeriodLength(Fields.period, state_->minute);
    if (state_->polling && period.count() > 0) {
        state_->timer->Start(period);
        state_->nextCycleAt = state_->clock.Now().addMSecs(period.count());
    }
}

void PollingCycle::Timer1Timer() {
    if (state_->cycleRunning) {
        return;  // cycles never interleave
    }
    state_->cycleRunning = true;
    state_->nextCycleAt.reset();
    ChangedState();
    if (state_->rereadEachCycle) {
        RereadSettings();
    }
    RunSteps();
    state_->cycleRunning = false;
    if (state_->polling) {
        Arm();
    }
    ChangedState();
}

void PollingCycle::RunSteps() {
    QString outcome;
    try {
        Collect();
        ComposedReport report = state_->steps->Compose(state_->facts);
        WarnUnremembered();  // the previous cycle's, should its mail not have ended yet
        for (const QString& note : report.Notes) {
            Warn(note);
        }
        MailRequest request{SenderWithDisplayName(Fields.sender, state_->facts.Nickname),
                            Fields.recipient,
                            SubjectOf(report),
                            state_->facts.DnsServer,
                            std::move(report.Memo2),
                            std::move(report.PlainReport)};
        // A report still waiting or being sent refuses this one, as a busy dispatch would:
        // then its history is not kept, and the next report tells what this one would have.
        // The history is written by the time an attempt ends: its failure is told before.
        if (state_->queue->SubmitReport(std::move(request), [this](const MailOutcome& mailOutcome) {
                WarnUnremembered();
                MailEnded(mailOutcome);
            })) {
            state_->steps->RememberReport(report);
            outcome = LoadQText(texts::StatusReportMailing);
            state_->alerts->ReportCycleRan();
        } else {
            WarnUnremembered();
            outcome = LoadQText(texts::StatusPreviousMailBusy);
            if (OnMailBusy) {
                OnMailBusy();
            }
        }
    } catch (const std::exception& error) {
        WarnUnremembered();
        outcome = QString::fromLocal8Bit(error.what());
        if (OnCycleError) {
            OnCycleError(outcome);
        }
    }
    Status(outcome);
}

void PollingCycle::SendTest(TestMail test) {
    SubmissionSettings submission;
    try {
        CheckMailAddresses(test.fields, ConfigIni(), Naming);
        submission = ParseSubmissionSettings(SubmissionKeysOf(test.fields), ConfigIni());
    } catch (const std::exception& error) {
        if (test.onDone) {
            test.onDone(MailOutcome{false, QString::fromLocal8Bit(error.what())});
        }
        return;
    }
    // A copy: the test leaves the cycle's facts (and its warnings) as they are, yet starts from
    // what the cycle last knew, as a cycle does.
    CycleFacts facts = state_->facts;
    facts.Warnings.clear();
    facts.TestMail = true;
    ComposedReport report;
    try {
        state_->steps->CollectReadOnly(test.fields, facts);
        report = state_->steps->Compose(facts);
    } catch (const std::exception& error) {
        report = {};
        statusreport::unreadable(report.Memo2, QString::fromLocal8Bit(error.what()), facts.LocalIp,
                                 &report.PlainReport);
    }
    const QString dnsServer = DnsServerFor(facts);
    MailRequest request{SenderWithDisplayName(test.fields.sender, facts.Nickname),
                        test.fields.recipient,
                        SubjectOf(report, true),
                        dnsServer,
                        std::move(report.Memo2),
                        std::move(report.PlainReport),
                        std::move(submission),
                        std::move(test.password),
                        std::move(test.onStep)};
    auto ended = [this, done = std::move(test.onDone)](const MailOutcome& outcome) {
        if (OnMailOutcome) {
            OnMailOutcome(
                MailOutcome{outcome.sent, LoadQText(texts::OutcomeTestMail).arg(outcome.text)});
        }
        if (done) {
            done(outcome);
        }
    };
    const bool waits = state_->queue->SubmitTest(std::move(request), std::move(ended));
    if (waits && test.onWaiting) {
        test.onWaiting();
    }
}

void PollingCycle::CancelTest() {
    MailOutcome stopped{false, LoadQText(texts::TestCancelled)};
    stopped.kind = OutcomeKind::Stopped;
    stopped.reason = stopped.text;
    state_->queue->DropWaitingTests(stopped);
    if (state_->queue->SendingTest()) {
        state_->steps->AbortDispatch();
    }
}

// The warnings of a collect that failed half-way are shown too: they may say why.
void PollingCycle::Collect() {
    CycleFacts& facts = state_->facts;
    facts.Warnings.clear();
    std::exception_ptr failure;
    try {
        state_->steps->Collect(Fields, facts);
    } catch (...) {
        // Held back until the warnings are out, then thrown on to RunSteps() with its type
        // unchanged.
        failure = std::current_exception();
    }
    for (const QString& warning : facts.Warnings) {
        Warn(warning);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void PollingCycle::MailEnded(const MailOutcome& outcome) {
    // An account that must be connected again is said once, not at every report that waits.
    if (outcome.toldBefore) {
        return;
    }
    Status(outcome.text);
    if (OnMailOutcome) {
        OnMailOutcome(outcome);
    }
    if (OnPollingMailEnded) {
        OnPollingMailEnded(outcome);
    }
}

// A mail outside a cycle may come before any cycle has found the DNS server.
QString PollingCycle::DnsServerFor(const CycleFacts& facts) const {
    // In order: the server in the facts, else what AlertDnsServer returns when it is set, else an
    // empty string.
    return !facts.DnsServer.isEmpty() || !AlertDnsServer ? facts.DnsServer : AlertDnsServer();
}

void PollingCycle::WarnUnremembered() {
    // Remembered() waits for a running save and gives each failure once, so calling this on
    // several paths does not repeat a warning.
    if (const std::optional<QString> failure = state_->steps->Remembered()) {
        Warn(*failure);
    }
}

void PollingCycle::Warn(const QString& message) {
    if (OnWarning) {
        OnWarning(message);
    }
}

void PollingCycle::Status(const QString& status) {
    if (OnStatus) {
        OnStatus(state_->clock.Now().toString("HH:mm") + ": " + status);
    }
}

void PollingCycle::ChangedState() {
    if (OnStateChanged) {
        OnStateChanged();
    }
}
