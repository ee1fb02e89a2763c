#pragma once

#include <QList>
#include <QString>

class QWidget;

// Gives each caption with a buddy and each button among |controls| a mnemonic (Alt+letter) of
// its own: the first letter of its text no control before it took. The texts come from the
// texts table without one, in every language, so the letters follow the language shown.
// |taken| holds the letters already used where these controls are reachable (the window's
// bottom bar for a sheet's controls); the letters given are added to it.
void AssignMnemonics(const QList<QWidget*>& controls, QString& taken);

// The text with the mnemonic marker at |letter| (its index), any other marker removed.
QString WithMnemonicAt(const QString& text, qsizetype letter);
