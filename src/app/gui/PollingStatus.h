#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the window knows of polling, and the texts it shows from it: the first sheet's status,
// the tray's tooltip and the state line of the tray's menu. It remembers the last mail's
// outcome to tell a failure that follows success (and the recovery after failures) once.
class PollingStatus {
  public:
    // A change worth a notification: the first failure after a success (or after the start),
    // the first success after failures.
    enum class Turn { None, Failed, Recovered };

    struct Polling {
        bool running = false;
        long long periodMinutes = 0;
        QString recipient;
        std::optional<QDateTime> next;
        QDateTime now;  // times of another day show their date
    };

    // A report or alert ended, or a cycle failed before its mail (|text| has the advice).
    Turn MailEnded(bool sent, const QString& text, const QDateTime& at);
    // A new start: failures before it are no longer the state of this polling.
    void Started();
    bool Failing() const { return last_ && !last_->sent; }

    void SetPolling(const Polling& polling) { polling_ = polling; }
    void SetWarnings(const QStringList& warnings) { warnings_ = warnings; }
    // Changes on the sheets not saved yet; |savedWhilePolling|: saved, used from the next cycle.
    void SetDraft(bool unsaved, bool savedWhilePolling);
    // A line said once, until the next change of state (a saved password, a write that failed).
    void SetNote(const QString& note) { note_ = note; }

    // Every line, in full: the first sheet shows them wrapped and selectable.
    QString SheetText() const;
    // The tray icon's tooltip: the program's name, then the state and the last outcome.
    QString ToolTip() const;
    // The menu's state line: the last outcome with its time, or the state.
    QString MenuLine() const;

  private:
    struct Outcome {
        bool sent;
        QString text;
        QDateTime at;
    };
    QString StateLine() const;
    QString NextLine() const;
    // The last outcome, at its time, told with |text| (there is one).
    QString LastLine(const QString& text) const;
    // The state, then the next report and the last outcome where there are.
    QStringList StateLines() const;

    Polling polling_;
    std::optional<Outcome> last_;
    QStringList warnings_;
    bool unsaved_ = false;
    bool savedWhilePolling_ = false;
    QString note_;
};

// A time as the status says it: the locale's short time, with the date when it is not today.
QString StatusTime(const QDateTime& at, const QDateTime& now);
