#include "app/gui/PeriodEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <limits>

#include "app/core/Settings.h"
#include "app/core/SettingsCheck.h"
#include "texts/InterfaceTexts.h"

namespace {

constexpr QChar kBell{u'\a'};

bool IsTypedCharacter(QChar key) {
    return key.unicode() >= 0x20 && key.unicode() != 0x7f;
}

long long SaturatedAdd(long long value, long long steps) {
    if (steps > 0 && value > std::numeric_limits<long long>::max() - steps) {
        return std::numeric_limits<long long>::max();
    }
    if (steps < 0 && value < std::numeric_limits<long long>::min() - steps) {
        return std::numeric_limits<long long>::min();
    }
    return value + steps;
}

// A number past the field's range, however many digits it has (reading it would overflow).
bool AboveRange(const QString& text) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const long long value = trimmed.toLongLong(&ok);
    if (ok) {
        return value > PeriodEdit::Maximum();
    }
    qsizetype first = 0;
    while (first < trimmed.size() && trimmed[first] == u'0') {
        ++first;
    }
    if (first == trimmed.size()) {
        return false;
    }
    for (qsizetype i = first; i < trimmed.size(); ++i) {
        if (!trimmed[i].isDigit()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int PeriodEdit::Minimum() {
    return 0;
}

int PeriodEdit::Maximum() {
    return kMaxPeriodMinutes;
}

PeriodEdit::PeriodEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    Beep = [] { QApplication::beep(); };
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    setToolTip(LoadQText(texts::PeriodRange).arg(Maximum()));
    connect(lineEdit(), &QLineEdit::textChanged, this, &PeriodEdit::TextChanged);
    connect(lineEdit(), &QLineEdit::textChanged, this, &PeriodEdit::FitText);
    FitText();
}

QString PeriodEdit::Text() const {
    return lineEdit()->text();
}

// The field is narrow for a word like "Periodo": a text set from outside is shown whole, from
// its first letter, rather than scrolled to the cursor at its end.
void PeriodEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
    FitText();
    lineEdit()->home(false);
}

// The field is as wide as its text needs (a word like "quince" too, or the hint), never
// narrower than the largest period: the style's buttons and frame come on top.
void PeriodEdit::FitText() {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    const int around = std::max(0, width() - field.width());
    const QFontMetrics metrics(lineEdit()->font());
    const int text = std::max({metrics.horizontalAdvance(lineEdit()->text()),
                               metrics.horizontalAdvance(lineEdit()->placeholderText()),
                               metrics.horizontalAdvance(QString::number(Maximum()) + u'0')});
    setMinimumWidth(text + around + 2 * metrics.averageCharWidth());
}

void PeriodEdit::SetPlaceholderText(const QString& hint) {
    lineEdit()->setPlaceholderText(hint);
    FitText();
}

long long PeriodEdit::Value() const {
    return PeriodValue(Text());
}

// Stepping starts from the value brought into the range (a number past it counts as the
// largest, however many digits it has) and lands inside it: 0 (alerts only) up to a month.
long long PeriodEdit::StepBase() const {
    if (AboveRange(Text())) {
        return Maximum();
    }
    return std::clamp<long long>(Value(), Minimum(), Maximum());
}

void PeriodEdit::stepBy(int steps) {
    const long long value =
        std::clamp<long long>(SaturatedAdd(StepBase(), steps), Minimum(), Maximum());
    SetText(QString::number(value));
}

QAbstractSpinBox::StepEnabled PeriodEdit::stepEnabled() const {
    if (isReadOnly() || !isEnabled()) {
        return StepNone;
    }
    const long long base = StepBase();
    StepEnabled enabled = StepNone;
    if (base < Maximum()) {
        enabled |= StepUpEnabled;
    }
    if (base > Minimum()) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

// The text is free: a value from the settings must show as it is, and what it shows is what
// gets saved. Typing is filtered in keyPressEvent instead.
QValidator::State PeriodEdit::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void PeriodEdit::fixup(QString&) const {}

bool PeriodEdit::AcceptedByField(QChar key) const {
    return (key >= u'0' && key <= u'9') || key == u'+' || key == u'-' ||
           QLocale().decimalPoint() == QString(key);
}

void PeriodEdit::Refuse() {
    if (Beep) {
        Beep();
    }
}

void PeriodEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (typed.size() != 1 || !IsTypedCharacter(typed.front()) ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QAbstractSpinBox::keyPressEvent(event);  // editing keys, arrows, shortcuts
        return;
    }
    QChar key = typed.front();
    event->accept();
    if (!AcceptedByField(key)) {
        Refuse();
        return;
    }
    if (OnKeyPress) {
        OnKeyPress(key);
    }
    if (key == kBell) {
        Refuse();
        return;
    }
    QString after = lineEdit()->text();
    if (lineEdit()->hasSelectedText()) {
        after.replace(lineEdit()->selectionStart(), lineEdit()->selectedText().size(), key);
    } else {
        after.insert(lineEdit()->cursorPosition(), key);
    }
    if (AboveRange(after)) {
        Refuse();
        return;
    }
    lineEdit()->insert(QString(key));
}
