/*
 * Turns what the window last learned of polling into text. The setters store a snapshot, MailEnded
 * and Started keep the last outcome, and the text methods build their lines afresh from these at
 * each call. SheetText and ToolTip both start from StateLines, while MenuLine picks a single line.
 * Times are judged against the snapshot's own now, not the clock, so the snapshot has to be
 * renewed for dates to appear after midnight.
 */
#include "app/gui/PollingStatus.h"

#include <QLocale>

#include "texts/InterfaceTexts.h"

QString StatusTime(const QDateTime& at, const QDateTime& now) {
    const QLocale locale = QLocale::system();
    // A mail of 23:59 looked at from 00:01 is already another day's and gets its date.
    if (at.date() == now.date()) {
        return locale.toString(at.time(), QLocale::ShortFormat);
    }
    return locale.toString(at, QLocale::ShortFormat);
}

PollingStatus::Turn PollingStatus::MailEnded(bool sent, const QString& text, const QDateTime& at) {
    // Read before last_ is replaced, because Failing() looks at last_. Outcomes failed, failed,
    // sent, sent give Failed, None, Recovered, None.
    const bool wasFailing = Failing();
    last_ = Outcome{sent, text, at};
    if (sent) {
        return wasFailing ? Turn::Recovered : Turn::None;
    }
    return wasFailing ? Turn::None : Turn::Failed;
}

void PollingStatus::Started() {
    // A sent outcome survives a new start and is still shown; with a failure dropped, the next
    // failure counts as a first one and is notified again.
    if (Failing()) {
        last_.reset();
    }
}

void PollingStatus::SetDraft(bool unsaved, bool savedWhilePolling) {
    unsaved_ = unsaved;
    savedWhilePolling_ = savedWhilePolling;
}

QString PollingStatus::StateLine() const {
    if (!polling_.running) {
        return LoadQText(texts::StatusStopped);
    }
    if (polling_.periodMinutes <= 0) {
        return LoadQText(texts::StatusAlertsOnly).arg(polling_.recipient);
    }
    // Both values go in through one arg call, so a "%1" inside the recipient is not taken for a
    // placeholder.
    return LoadQText(texts::StatusPollingEvery)
        .arg(QString::number(polling_.periodMinutes) + QLatin1Char(' ') +
                 MinutesWord(polling_.periodMinutes),
             polling_.recipient);
}

QString PollingStatus::NextLine() const {
    if (!polling_.running || !polling_.next) {
        return {};
    }
    return LoadQText(texts::StatusNextReport).arg(StatusTime(*polling_.next, polling_.now));
}

// Reads last_ unchecked: callers test it first.
QString PollingStatus::LastLine(const QString& text) const {
    const QString at = StatusTime(last_->at, polling_.now);
    return LoadQText(last_->sent ? texts::StatusLastSent : texts::StatusLastFailed).arg(at, text);
}

QStringList PollingStatus::StateLines() const {
    QStringList lines{StateLine()};
    if (const QString next = NextLine(); !next.isEmpty()) {
        lines << next;
    }
    if (last_) {
        lines << LastLine(last_->text);
    }
    return lines;
}

QString PollingStatus::SheetText() const {
    QStringList lines = StateLines();
    for (const QString& warning : warnings_) {
        lines << LoadQText(texts::StatusWarningLine).arg(warning);
    }
    // Unsaved changes hide the next-cycle line, so at most one of the two shows.
    if (unsaved_) {
        lines << LoadQText(polling_.running ? texts::StatusUnsavedWhilePolling
                                            : texts::StatusUnsaved);
    } else if (savedWhilePolling_ && polling_.running) {
        lines << LoadQText(texts::StatusAppliesNextCycle);
    }
    if (!note_.isEmpty()) {
        lines << note_;
    }
    return lines.join(QLatin1Char('\n'));
}

QString PollingStatus::ToolTip() const {
    return (QStringList{QStringLiteral("Tolvane")} + StateLines()).join(QLatin1Char('\n'));
}

QString PollingStatus::MenuLine() const {
    if (!last_) {
        return StateLine();
    }
    // One line in a menu: the outcome's first line, the advice stays in the tooltip.
    return LastLine(last_->text.section(QLatin1Char('\n'), 0, 0));
}
