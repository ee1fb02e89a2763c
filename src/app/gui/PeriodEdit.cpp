#include "app/gui/PeriodEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionSpinBox>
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
    // Every pixel of the 57-pixel field goes to the text.
    lineEdit()->setTextMargins(0, 0, 0, 0);
    connect(lineEdit(), &QLineEdit::textChanged, this, &PeriodEdit::TextChanged);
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

// The text area's width comes from the style (the line edit itself is placed only when the
// field is first shown); the font steps down from the window's until the text fits.
void PeriodEdit::FitText() {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const int room =
        style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this)
            .width() -
        2;
    QFont font = this->font();
    const QString text = lineEdit()->text();
    for (int pixels = QFontInfo(font).pixelSize(); pixels > 7; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room) {
            break;
        }
    }
    lineEdit()->setFont(font);
}

void PeriodEdit::SetPlaceholderText(const QString& hint) {
    lineEdit()->setPlaceholderText(hint);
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
