#include "app/gui/Mnemonics.h"

#include <QAbstractButton>
#include <QLabel>

namespace {

QString TextOf(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        return button->text();
    }
    return {};
}

void SetTextOf(QWidget* control, const QString& text) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
    }
}

// "&&" stands for a literal ampersand; none of the table's captions has one.
QString WithoutMarker(const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain;
}

}  // namespace

QString WithMnemonicAt(const QString& text, qsizetype letter) {
    QString marked = WithoutMarker(text);
    if (letter >= 0 && letter < marked.size()) {
        marked.insert(letter, QLatin1Char('&'));
    }
    return marked;
}

void AssignMnemonics(const QList<QWidget*>& controls, QString& taken) {
    for (QWidget* control : controls) {
        const QString plain = WithoutMarker(TextOf(control));
        qsizetype chosen = -1;
        for (qsizetype i = 0; i < plain.size() && chosen < 0; ++i) {
            const QChar letter = plain[i].toLower();
            // Plain ASCII letters: every keyboard types them with Alt.
            if (letter.unicode() < 0x80 && letter.isLetterOrNumber() && !taken.contains(letter)) {
                chosen = i;
            }
        }
        if (chosen >= 0) {
            taken += plain[chosen].toLower();
        }
        SetTextOf(control, WithMnemonicAt(plain, chosen));
    }
}
