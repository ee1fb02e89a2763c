#include "app/core/PollingCycle.h"

#include "app/core/Alerts.h"
#include "app/core/Clock.h"
#include "app/core/MailQueue.h"

#include <QDateTime>
#include "platform/TextCodec.h"

#include <algorithm>
#include <limits>
#include <utility>
#include "emule/EmulePreferences.h"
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
    : QObject(parent), Fields(ReadSettings(configIni)), configIni_(std::move(configIni)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &PollingCycle::TimerFired);
    Dispatch.OnOutcome = [this](const MailOutcome& outcome) {
        if (auto done = std::exchange(dispatchDone_, nullptr)) {
            done(outcome);
        }
    };
    queue_ = std::make_unique<MailQueue>([this](MailRequest request, MailQueue::Done done) {
        dispatchDone_ = std::move(done);
        bool started = false;
        try {
            started = Dispatch.mail(std::move(request));
        } catch (...) {
            dispatchDone_ = nullptr;
            throw;
        }
        if (!started) {
            dispatchDone_ = nullptr;
        }
        return started;
    });
    alerts_ = std::make_unique<Alerts>(SystemClock(), *queue_);
    alerts_->DnsServer = [this] {
        return !DnsServer.isEmpty() || !AlertDnsServer ? DnsServer : AlertDnsServer();
    };
    alerts_->OnEvent = [this](const AlertEvent& event) {
        Status(QDateTime::currentDateTime().toString("HH:mm") + ": " + DescribeAlert(event));
    };
    alerts_->OnOutcome = [this](const MailOutcome& outcome) {
        MailEnded(MailOutcome{outcome.sent, QStringLiteral("alert: ") + outcome.text});
    };
    Dispatch.OnBusy = [this] {
        if (OnMailBusy) {
            OnMailBusy();
        }
    };
}

PollingCycle::~PollingCycle() {
    // Their timers and mails call back into this object and the dispatch: they go first.
    alerts_.reset();
    queue_.reset();
}

Alerts& PollingCycle::AlertsOfCycle() {
    return *alerts_;
}

void PollingCycle::MailEnded(const MailOutcome& outcome) {
    Status(QDateTime::currentDateTime().toString("HH:mm") + ": " + outcome.text);
    if (OnMailOutcome) {
        OnMailOutcome(outcome);
    }
}

bool PollingCycle::MailInProgress() const {
    return queue_->Busy() || Dispatch.MailInProgress();
}

void PollingCycle::Start() {
    polling_ = true;
    alerts_->Start(Fields, minute_);
    Arm();
    ChangedState();
}

void PollingCycle::Stop() {
    polling_ = false;
    alerts_->Stop();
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
        alerts_->ReportCycleRan();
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
    // The report goes to the mail as it is; the closing steps empty the buffer anyway.
    // A report still waiting or being sent refuses this one, as a busy dispatch would.
    const bool reportAhead = queue_->ReportWaitingOrSending();
    mailStarted_ = queue_->SubmitReport(
        MailRequest{Fields.sender, Fields.recipient, LoadText(texts::MailSubject), DnsServer,
                    std::move(Memo2), std::move(PlainReport)},
        [this](const MailOutcome& outcome) { MailEnded(outcome); });
    if (!mailStarted_ && reportAhead && OnMailBusy) {
        OnMailBusy();
    }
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
