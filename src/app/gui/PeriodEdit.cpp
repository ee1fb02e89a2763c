#include "app/gui/PeriodEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <limits>

#include "app/core/Settings.h"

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

}  // namespace

PeriodEdit::PeriodEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    Beep = [] { QApplication::beep(); };
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setKeyboardTracking(true);
    connect(lineEdit(), &QLineEdit::textChanged, this, &PeriodEdit::TextChanged);
}

QString PeriodEdit::Text() const {
    return lineEdit()->text();
}

void PeriodEdit::SetText(const QString& text) {
    lineEdit()->setText(text);
}

long long PeriodEdit::Value() const {
    return PeriodValue(Text());
}

void PeriodEdit::stepBy(int steps) {
    SetText(QString::number(SaturatedAdd(Value(), steps)));
}

QAbstractSpinBox::StepEnabled PeriodEdit::stepEnabled() const {
    if (isReadOnly() || !isEnabled()) {
        return StepNone;
    }
    return StepUpEnabled | StepDownEnabled;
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
    lineEdit()->insert(QString(key));
}
