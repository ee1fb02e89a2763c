#include "app/core/PollingCycle.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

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
}

PollingCycle::~PollingCycle() = default;

void PollingCycle::Start() {
    stopRequested_ = false;
    polling_ = true;
    Arm();
    ChangedState();
}

void PollingCycle::Stop() {
    stopRequested_ = true;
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
    stopRequested_ = true;
    saveini();
}

void PollingCycle::saveini() {
    SaveSettings(configIni_, Fields);
}

void PollingCycle::Arm() {
    timer_.stop();
    remaining_ = std::chrono::milliseconds(0);
    const auto period = PeriodLength(Fields.Edit4, minute_);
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
    try {
        saveini();
        GetLocalIp();
        boucle();
        infos();
        InfoGenerales();
        mail();
    } catch (const std::exception& error) {
        outcome = QString::fromLocal8Bit(error.what());
        if (OnCycleError) {
            OnCycleError(outcome);
        }
    }
    // Closing steps: they run whatever happened above.
    OnlineSigText.clear();
    Memo2.clear();
    cycleRunning_ = false;
    Status(QDateTime::currentDateTime().toString("HH:mm") + ": " + outcome);
    if (polling_) {
        Arm();
    }
    ChangedState();
}

void PollingCycle::GetLocalIp() {}
void PollingCycle::boucle() {}
void PollingCycle::infos() {}
void PollingCycle::InfoGenerales() {}
void PollingCycle::mail() {}
void PollingCycle::AbortMail() {}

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
