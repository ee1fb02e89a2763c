#pragma once

#include <QString>

class QCoreApplication;

// Loads Qt's own texts (standard buttons, file dialogs) in the interface language from
// qt6-translations-l10n; false when they are not installed.
bool InstallQtTranslations(QCoreApplication& app);

// Every text from now on in the language a choice of langue stands for, Qt's own dialogs' texts
// included; the open windows are told (QEvent::LanguageChange) and relabel themselves.
void ApplyLanguage(const QString& choice);
