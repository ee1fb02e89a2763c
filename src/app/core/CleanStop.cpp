#include "app/core/CleanStop.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/core/Log.h"
#include "app/core/PollingCycle.h"
#include "platform/StopSignals.h"
#include "texts/InterfaceTexts.h"

CleanStop::CleanStop(QCoreApplication& app, PollingCycle& cycle)
    : app_(app), cycle_(cycle), signals_(std::make_unique<StopSignals>()) {
    signals_->OnStop = [this](int number) { Stop(number); };
    previousOnMailOutcome_ = cycle_.OnMailOutcome;
    cycle_.OnMailOutcome = [this](const MailOutcome& outcome) {
        if (previousOnMailOutcome_) {
            previousOnMailOutcome_(outcome);
        }
        if (stopping_) {
            QTimer::singleShot(0, &app_, [this] { app_.exit(0); });
        }
    };
}

CleanStop::~CleanStop() {
    cycle_.OnMailOutcome = previousOnMailOutcome_;
}

bool CleanStop::Watching() const {
    return signals_->Watching();
}

// A second request does not wait for the mail any longer. The loop is left with exit(), not
// quit(): quit() first closes the windows, and a window asks before it closes while polling.
void CleanStop::Stop(int number) {
    LogLine(LoadQText(texts::LogSignalStopping).arg(number));
    const bool waits = !stopping_ && cycle_.MailSending();
    if (!stopping_) {
        stopping_ = true;
        if (OnStopping) {
            OnStopping();
        }
        cycle_.StopForExit();
    }
    if (!waits) {
        app_.exit(0);
        return;
    }
    LogLine(LoadQText(texts::LogStopGrace).arg(kStopGrace.count() / 1000));
    QTimer::singleShot(kStopGrace, &app_, [this] { app_.exit(0); });
}

void CleanStop::Finish() {
    const std::size_t unsent = cycle_.UnsentMails();
    if (cycle_.MailSending()) {
        cycle_.Stop();  // its mail stays in the outbox
    }
    if (unsent > 0) {
        LogLine(LoadQText(texts::LogMailsWaitInOutbox).arg(unsent));
    }
    cycle_.Close();
}
