#pragma once

#include <QString>

// Every text from now on in the language a choice of langue stands for, Qt's own dialogs' texts
// included; the open windows are told (QEvent::LanguageChange) and relabel themselves.
void ApplyLanguage(const QString& choice);
