#include "app/core/Modes.h"

#include <QEventLoop>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/CleanStop.h"
#include "app/core/Log.h"
#include "app/core/Outbox.h"
#include "app/core/SettingsCheck.h"
#include "app/core/secrets/OAuthTokens.h"
#include "app/core/secrets/PasswordStore.h"
#include "app/core/secrets/SecretNames.h"
#include "platform/Console.h"
#include "platform/PemCertificates.h"
#include "platform/SocketSupport.h"
#include "platform/TextCodec.h"
#include "texts/InterfaceTexts.h"

namespace {

QString WithTrailingSeparator(QString directory) {
    if (!directory.isEmpty() && !directory.endsWith('/')) {
        directory += '/';
    }
    return directory;
}

// Tests run whole polling sessions with very short minutes (the mail's waits too).
std::optional<std::chrono::milliseconds> TestMinute() {
    const char* minute = std::getenv("TOLVANE_MINUTE_MS");
    const long milliseconds = minute ? std::strtol(minute, nullptr, 10) : 0;
    if (milliseconds <= 0) {
        return std::nullopt;
    }
    return std::chrono::milliseconds(milliseconds);
}

// A first run: say what to set and where, rather than fail on a placeholder path.
bool SettingsMissing(const PollingCycle& cycle) {
    const std::vector<QString> missing = MissingSettings(cycle.Fields);
    if (missing.empty()) {
        return false;
    }
    const QString file = QString::fromStdString(cycle.ConfigIni().string());
    std::error_code error;
    const bool exists = std::filesystem::exists(cycle.ConfigIni(), error);
    LogLine(LoadQText(texts::LogSettingsMissing)
                .arg(QStringList(missing.begin(), missing.end()).join(", "), file,
                     exists ? QString() : LoadQText(texts::LogFileNotYet)));
    return true;
}

// The checks the window makes at "Iniciar", naming config.ini's keys: a mistake is said now,
// not one period later. The password store answers within its own bounded wait.
bool SettingsRefused(PollingCycle& cycle, CheckFor purpose) {
    const SettingsCheck check =
        CheckSettings(cycle.Fields, purpose, SettingNaming::ConfigKeys, cycle.ConfigIni());
    for (const QString& warning : check.warnings) {
        LogLine(LoadQText(texts::LogWarning).arg(warning));
    }
    if (check.refusal) {
        LogLine(LoadQText(texts::LogError).arg(check.refusal->message));
        return true;
    }
    if (!NeedsStoredPassword(cycle.Fields)) {
        return false;
    }
    KeyringSecretSource passwords(cycle.ConfigIni(),
                                  std::make_shared<Keyring>(secrets::kKeyringService));
    std::optional<std::optional<SettingProblem>> answer;
    QEventLoop wait;
    CheckPasswordStored(cycle.Fields, SettingNaming::ConfigKeys, cycle.ConfigIni(), passwords,
                        [&](std::optional<SettingProblem> problem) {
                            answer = std::move(problem);
                            wait.quit();
                        });
    if (!answer) {
        wait.exec();
    }
    if (answer && *answer) {
        LogLine(LoadQText(texts::LogError).arg((*answer)->message));
        return true;
    }
    return false;
}

// The page on standard output as UTF-8, written as it is composed in blocks of a bounded size:
// a report of thousands of downloads is never held whole. Latin-1 to UTF-8 without a text
// object per line: ASCII runs (nearly the whole page) are found eight bytes at a time and
// copied whole, a byte above 0x7F becomes two.
class Utf8PageOut final : public statusreport::PageSink {
  public:
    Utf8PageOut() {
        WriteStandardOutputAsIs();
        block_.reserve(kBlock + kBlock / 4);
    }

    void Line(std::string_view line) override {
        const char* at = line.data();
        const char* const end = at + line.size();
        while (at < end) {
            const char* run = at;
            while (end - at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, at, sizeof word);
                if ((word & 0x8080808080808080ull) != 0) {
                    break;
                }
                at += 8;
            }
            while (at < end && static_cast<unsigned char>(*at) < 0x80) {
                ++at;
            }
            block_.append(run, at);
            if (at < end) {
                const auto c = static_cast<unsigned char>(*at++);
                block_.push_back(static_cast<char>(0xC0 | (c >> 6)));
                block_.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        block_.push_back('\n');
        if (block_.size() >= kBlock) {
            Flush();
        }
    }

    // Writes what is left; false when any write failed.
    bool Finish() {
        Flush();
        return std::fflush(stdout) == 0 && !failed_;
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;

    void Flush() {
        if (std::fwrite(block_.data(), 1, block_.size(), stdout) != block_.size()) {
            failed_ = true;
        }
        block_.clear();
    }

    std::string block_;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<PollingCycle> MakeCycle(const Options& options) {
    const auto configIni = ConfigIniPath(options.config);
    if (!options.config && options.mode != RunMode::Report) {
        MakeSettingsFolder(configIni);
    }
    auto steps = std::make_unique<ReportSteps>();
    steps->DnsServerOverride = options.dnsServer;
    steps->Mail.SmtpPort = options.smtpPort;
    steps->Passwords = std::make_unique<KeyringSecretSource>(
        configIni, std::make_shared<Keyring>(secrets::kKeyringService));
    steps->Mail.Secrets = steps->Passwords.get();
    auto tokens = std::make_unique<OAuthTokenSource>(
        configIni, std::make_shared<Keyring>(secrets::kKeyringService));
    tokens->OnWarning = [](const QString& warning) {
        LogLine(LoadQText(texts::LogWarning).arg(warning));
    };
    steps->Tokens = std::move(tokens);
    steps->Mail.Tokens = steps->Tokens.get();
    const std::optional<std::chrono::milliseconds> minute = TestMinute();
    if (minute) {
        steps->Mail.SetMinuteLength(*minute);
    }
    if (options.verbose) {
        steps->Mail.OnTrace = [](const QString& line) { LogLine(line); };
    }
    auto cycle = std::make_unique<PollingCycle>(configIni, std::move(steps));
    cycle->AlertDnsServer = [dnsServer = options.dnsServer] {
        return dnsServer ? *dnsServer
                         : QString::fromStdString(::InfoGenerales(SystemNetworkFacts(), ""));
    };
    // --once answers for its mail with its exit status and never tries it again, so a copy on
    // disk would only be written to be deleted (for a report, megabytes fsynced on the send
    // path); mail others left in the outbox is not its to touch either.
    if (options.mode != RunMode::Report && options.mode != RunMode::Once) {
        cycle->UseOutbox(DefaultOutboxDirectory());
    }
    if (options.mode == RunMode::Once) {
        cycle->SetRetries(false);  // one cycle: nothing waits for a later try
    }
    if (options.emuleDir) {
        cycle->SetOverrides([emuleDir = WithTrailingSeparator(*options.emuleDir)](
                                Settings& settings) { settings.emuleDir = emuleDir; });
    }
    cycle->RereadSettingsEachCycle(options.mode == RunMode::Headless);
    if (minute) {
        cycle->SetMinuteLength(*minute);
    }
    return cycle;
}

int RunReport(PollingCycle& cycle) {
    const std::filesystem::path emuleDir = EmuleDirectory(cycle.Fields);
    std::error_code error;
    if (!std::filesystem::is_directory(emuleDir, error)) {
        LogLine(LoadQText(texts::LogEmuleDirNotFound).arg(cycle.Fields.emuleDir));
        return 1;
    }
    ReportSteps steps;
    steps.ComposePlainText = false;  // only the page is printed
    CycleFacts facts;
    steps.GetLocalIp(facts);
    const EmuleSettingsFile emuleSettings = steps.ReadEmuleSettings(emuleDir, facts);
    try {
        steps.boucle(emuleDir, emuleSettings, facts);
    } catch (const std::exception& failure) {
        LogLine(
            LoadQText(texts::LogReportingDisconnected).arg(QString::fromLocal8Bit(failure.what())));
    }
    Utf8PageOut page;
    try {
        steps.ReadPreferences(emuleDir, emuleSettings, facts);
        const ComposedReport composed = steps.ComposeInto(facts, page);
        for (const QString& note : composed.Notes) {
            LogLine(note);
        }
    } catch (const std::exception& failure) {
        LogLine(LoadQText(texts::LogError).arg(QString::fromLocal8Bit(failure.what())));
        return 1;
    }
    for (const QString& warning : facts.Warnings) {
        LogLine(LoadQText(texts::LogWarning).arg(warning));
    }
    return page.Finish() ? 0 : 1;
}

// Only where TLS is sure to be spoken: to a submission server whose settings do not say
// "aucune". An exchanger may not offer it, and loading the library beside the composing
// then only slows the composing.
std::future<void> PrepareTls(const PollingCycle& cycle) {
    SubmissionSettings submission;
    try {
        submission = ParseSubmissionSettings(SubmissionKeysOf(cycle.Fields), cycle.ConfigIni(),
                                             CaFileCheck::Framed);
    } catch (const SettingsError&) {
        return {};  // the file changed since the check: the mail says what is wrong
    }
    if (!submission.Submission() || submission.security == SubmissionSecurity::None) {
        return {};
    }
    return PrepareTlsInBackground(submission.caFile);
}

int RunOnce(QCoreApplication& app, PollingCycle& cycle) {
    bool cycleFailed = false;
    cycle.OnCycleError = [&](const QString& message) {
        LogLine(LoadQText(texts::LogError).arg(message));
        cycleFailed = true;
    };
    cycle.OnWarning = [](const QString& message) {
        LogLine(LoadQText(texts::LogWarning).arg(message));
    };
    if (SettingsMissing(cycle) || SettingsRefused(cycle, CheckFor::OneReport)) {
        return 1;
    }
    // The machine's name for EHLO, looked up on its worker while the report is composed: the
    // mail then finds the system's resolver ready rather than setting it up beside its own
    // lookup of the exchanger. A sign-on name of the settings' own needs no lookup.
    if (cycle.Fields.helo.trimmed().isEmpty()) {
        PrefetchLocalFqdn();
    }
    // The TLS library is loaded on a worker while the report is composed, not at the session.
    const std::future<void> tlsReady = PrepareTls(cycle);
    int status = 1;
    cycle.OnMailOutcome = [&](const MailOutcome& outcome) {
        LogLine(outcome.sent ? outcome.text : LoadQText(texts::LogMailFailed).arg(outcome.text));
        status = outcome.sent ? 0 : 1;
        app.exit(status);
    };
    cycle.Timer1Timer();
    if (cycleFailed || !cycle.MailInProgress()) {
        return 1;
    }
    app.exec();
    return status;
}

int RunHeadless(QCoreApplication& app, PollingCycle& cycle) {
    if (SettingsMissing(cycle) || SettingsRefused(cycle, CheckFor::Polling)) {
        return 1;
    }
    CleanStop stop(app, cycle);
    if (!stop.Watching()) {
        LogLine(LoadQText(texts::LogCannotWatchSignals));
        return 1;
    }
    cycle.OnCycleError = [](const QString& message) {
        LogLine(LoadQText(texts::LogError).arg(message));
    };
    cycle.OnWarning = [](const QString& message) {
        LogLine(LoadQText(texts::LogWarning).arg(message));
    };
    cycle.OnStatus = [](const QString& status) { LogLine(status); };
    cycle.OnMailBusy = [] { LogLine(LoadQText(texts::LogMailBusy)); };

    LogLine(LoadQText(texts::LogPollingEvery)
                .arg(PeriodValue(cycle.Fields.period))
                .arg(QString::fromStdString(cycle.ConfigIni().string())));
    cycle.Start();
    app.exec();
    stop.Finish();
    return 0;
}
