#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "app/core/Clock.h"
#include "app/core/MailQueue.h"
#include "app/core/Settings.h"
#include "app/core/alerts/AlertMailer.h"
#include "app/core/alerts/AlertWatcher.h"

// The alerts of a polling session: what the watcher sees goes to the mailer, whose mails go
// through the queue the reports use too.
class Alerts {
  public:
    Alerts(Clock& clock, MailQueue& queue);

    // Watching starts with polling, with the settings of that moment (the window does not let
    // them change while polling), and stops with it. Mails still to send are sent after a stop.
    void Start(const Settings& settings, std::chrono::milliseconds minute);
    void Stop();
    bool Watching() const { return watcher_.Watching(); }
    // A report cycle ran: a failed alert mail goes again now.
    void ReportCycleRan() { mailer_.RetryNow(); }

    // The DNS server for an alert mail (the one the report cycle uses).
    std::function<QString()> DnsServer;
    // Each event as it is seen, and how each alert mail ended.
    std::function<void(const AlertEvent&)> OnEvent;
    std::function<void(const MailOutcome&)> OnOutcome;

    AlertMailer& Mailer() { return mailer_; }

  private:
    void Send(std::string subject, std::vector<std::string> lines, std::vector<std::string> text,
              std::function<void(const MailOutcome&)> done);

    MailQueue& queue_;
    QString sender_;
    QString recipient_;
    AlertMailer mailer_;
    AlertWatcher watcher_;
};

// A one-line account of an event, for the log and the window's status line.
QString DescribeAlert(const AlertEvent& event);
