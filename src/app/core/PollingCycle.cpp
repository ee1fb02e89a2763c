#include "app/core/PollingCycle.h"

#include <QDateTime>
#include "platform/TextCodec.h"

#include <algorithm>
#include <limits>
#include "emule/EmulePreferences.h"
#include "mail/ConfigIniSecret.h"
#include "report/StatusReport.h"
#include "texts/InterfaceTexts.h"

namespace {

// One QTimer counts at most this long; longer periods are waited out in slices.
constexpr std::chrono::milliseconds kLongestSlice{24LL * 60 * 60 * 1000};

std::chrono::milliseconds PeriodLength(const QString& periodText,
                                       std::chrono::milliseconds minute) {
    const long long value = PeriodValue(periodText);
    // |LLONG_MIN| does not exist; such a period is as long as can be anyway.
    const long long minutes = value == std::numeric_limits<long long>::min()
                                  ? std::numeric_limits<long long>::max()
                                  : std::llabs(value);
    const long long perMinute = std::max<long long>(minute.count(), 1);
    if (minutes > std::numeric_limits<long long>::max() / perMinute) {
        return std::chrono::milliseconds::max();
    }
    return std::chrono::milliseconds(minutes * perMinute);
}

}  // namespace

PollingCycle::PollingCycle(std::filesystem::path configIni, QObject* parent)
    : QObject(parent),
      Fields(ReadSettings(configIni)),
      configIni_(std::move(configIni)),
      secrets_(std::make_unique<ConfigIniSecretSource>(configIni_)) {
    Dispatch.Secrets = secrets_.get();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollingCycle::TimerFired);
    Dispatch.OnOutcome = [this](const MailOutcome& outcome) {
        Status(QDateTime::currentDateTime().toString("HH:mm") + ": " + outcome.text);
        if (OnMailOutcome) {
            OnMailOutcome(outcome);
        }
    };
    Dispatch.OnBusy = [this] {
        if (OnMailBusy) {
            OnMailBusy();
        }
    };
}

PollingCycle::~PollingCycle() = default;

void PollingCycle::Start() {
    polling_ = true;
    Arm();
    ChangedState();
}

void PollingCycle::Stop() {
    polling_ = false;
    timer_.stop();
    remaining_ = std::chrono::milliseconds(0);
    AbortMail();
    ChangedState();
}

void PollingCycle::Close() {
    if (polling_) {
        Stop();
    }
    saveini();
}

void PollingCycle::saveini() {
    SaveSettings(configIni_, Fields);
}

void PollingCycle::Arm() {
    timer_.stop();
    remaining_ = std::chrono::milliseconds(0);
    const auto period = PeriodLength(Fields.period, minute_);
    if (polling_ && period.count() > 0) {
        ArmFor(period);
    }
}

void PollingCycle::ArmFor(std::chrono::milliseconds remaining) {
    const auto slice = std::min(remaining, kLongestSlice);
    remaining_ = remaining - slice;
    timer_.start(slice);
}

void PollingCycle::TimerFired() {
    if (remaining_.count() > 0) {
        ArmFor(remaining_);
        return;
    }
    Timer1Timer();
}

void PollingCycle::Timer1Timer() {
    if (cycleRunning_) {
        return;  // cycles never interleave
    }
    cycleRunning_ = true;
    ChangedState();
    QString outcome = QStringLiteral("cycle done");
    mailStarted_ = false;
    try {
        saveini();
        GetLocalIp();
        boucle();
        infos();
        InfoGenerales();
        mail();
        outcome = mailStarted_ ? QStringLiteral("report composed; mailing it")
                               : QStringLiteral(
                                     "previous mail still in progress; this report "
                                     "was not mailed");
    } catch (const std::exception& error) {
        outcome = QString::fromLocal8Bit(error.what());
        if (OnCycleError) {
            OnCycleError(outcome);
        }
    }
    // Closing steps: they run whatever happened above.
    OnlineSigText.clear();
    Memo2.clear();
    PlainReport.clear();
    cycleRunning_ = false;
    Status(QDateTime::currentDateTime().toString("HH:mm") + ": " + outcome);
    if (polling_) {
        Arm();
    }
    ChangedState();
}

std::filesystem::path PollingCycle::EmuleDir() const {
    return NativePath(Fields.emuleDir);
}

void PollingCycle::GetLocalIp() {
    LocalIp = QString::fromStdString(::GetLocalIp(NetworkFacts));
}

void PollingCycle::boucle() {
    OnlineSignatureReading reading = ::boucle(EmuleDir());
    OnlineSigText = std::move(reading.OnlineSigText);
    OnlineSig = std::move(reading.Values);
}

void PollingCycle::infos() {
    ComposeReport(true);
}

void PollingCycle::ComposeReport(bool writePreferences) {
    const EmulePreferences preferences = ReadEmulePreferences(EmuleDir());
    Nickname = preferences.Nick;
    if (writePreferences) {
        WriteOnlineSignatureOn(preferences.SettingsFile);
    }
    TempDirs = preferences.TempDirs;
    statusreport::infos(Memo2, Nickname, OnlineSig, &PlainReport);
    statusreport::decryptmet(Memo2, TempDirs, LocalIp, PartMetFile1,
                             statusreport::UserDecimalSeparator(), &PlainReport);
}

void PollingCycle::InfoGenerales() {
    DnsServer =
        DnsServerOverride
            ? *DnsServerOverride
            : QString::fromStdString(::InfoGenerales(NetworkFacts, DnsServer.toStdString()));
}
void PollingCycle::mail() {
    // Checked before anything goes on the wire, in every mode.
    SubmissionSettings submission = ParseSubmissionSettings(SubmissionKeysOf(Fields), configIni_);
    // The report goes to the mail as it is; the closing steps empty the buffer anyway.
    mailStarted_ = Dispatch.mail(
        MailRequest{Fields.sender, Fields.recipient, LoadText(texts::MailSubject), DnsServer,
                    std::move(Memo2), std::move(PlainReport), std::move(submission)});
}

void PollingCycle::AbortMail() {
    Dispatch.Abort();
}

void PollingCycle::Status(const QString& status) {
    if (OnStatus) {
        OnStatus(status);
    }
}

void PollingCycle::ChangedState() {
    if (OnStateChanged) {
        OnStateChanged();
    }
}
