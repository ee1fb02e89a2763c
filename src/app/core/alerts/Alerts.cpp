/*
 * Joins the alert watcher to mail: an event goes to the OnEvent hook and then to the mailer, which
 * calls back into Send to put a finished mail on the shared queue. Start must run first, because
 * it supplies the timings and the addresses that Send uses. Outcomes travel back from the queue to
 * the OnOutcome hook and the mailer. DescribeAlert stands apart and words an event for display.
 */
#include "app/core/alerts/Alerts.h"

#include <memory>

#include "app/core/MailSender.h"
#include "platform/TextCodec.h"
#include "report/StatusReport.h"
#include "texts/InterfaceTexts.h"

// Both callbacks hold this object's address. The watcher is declared after the mailer and so is
// destroyed before it, which keeps its events from reaching a mailer that is gone.
Alerts::Alerts(Clock& clock, MailQueue& queue)
    : queue_(queue),
      mailer_(clock,
              [this](std::string subject, std::vector<std::string> lines,
                     std::vector<std::string> text, std::function<void(const MailOutcome&)> done) {
                  Send(std::move(subject), std::move(lines), std::move(text), std::move(done));
              }),
      watcher_(clock, [this](const AlertEvent& event) {
          if (OnEvent) {
              OnEvent(event);
          }
          mailer_.Add(event);
      }) {}

// The mailer is configured before the watcher starts, so its timings are in place for the first
// event. The addresses are copied, since the settings are not kept.
void Alerts::Start(const Settings& settings, std::chrono::milliseconds minute) {
    const AlertSettings alerts = ParseAlertSettings(settings.alerts, settings.alertDelay);
    const AlertTimings timings = AlertTimings::For(minute, alerts.delayMinutes);
    sender_ = settings.sender;
    recipient_ = settings.recipient;
    mailer_.Configure(timings);
    mailer_.DecimalSeparator = statusreport::UserDecimalSeparator();
    watcher_.Start(NativePath(settings.emuleDir), alerts, timings);
}

// The mailer and the addresses are left alone, because batches still waiting go through Send
// later.
void Alerts::Stop() {
    watcher_.Stop();
}

void Alerts::Send(std::string subject, std::vector<std::string> lines,
                  std::vector<std::string> text, std::function<void(const MailOutcome&)> done) {
    MailRequest request{
        SenderWithDisplayName(sender_, QString()), recipient_,       std::move(subject),
        DnsServer ? DnsServer() : QString(),       TextLines(lines), TextLines(text)};
    // The mailer hears the first outcome only: one that goes again is the queue's from then on,
    // and the mailer may meanwhile be sending its next batch.
    auto told = std::make_shared<bool>(false);
    // The queue may report more than once for a mail. If it fails and then goes through on a
    // retry, OnOutcome hears both outcomes, but done hears the failure only. The flag is shared
    // because a std::function can be copied, and all copies must agree on it.
    queue_.SubmitAlert(std::move(request),
                       [this, told, done = std::move(done)](const MailOutcome& outcome) {
                           if (OnOutcome) {
                               OnOutcome(outcome);
                           }
                           if (!*told) {
                               *told = true;
                               done(outcome);
                           }
                       });
}

QString DescribeAlert(const AlertEvent& event) {
    const QString time = event.when.toString(QStringLiteral("HH:mm"));
    switch (event.kind) {
        case AlertKind::Completed:
            return LoadQText(texts::LogAlertCompleted)
                .arg(event.downloadName)
                .arg(event.downloadSize);
        case AlertKind::Disconnected:
            return LoadQText(texts::LogAlertDisconnected)
                .arg(time, DecodeUtf8OrCp1252(event.serverName));
        case AlertKind::Reconnected:
            return LoadQText(texts::LogAlertReconnected).arg(DecodeUtf8OrCp1252(event.serverName));
        case AlertKind::Silent:
            return LoadQText(texts::LogAlertSilent).arg(time);
        case AlertKind::Responding:
            return LoadQText(texts::LogAlertResponding);
    }
    // Reached only by a kind outside the cases above, which gives an empty text.
    return {};
}
