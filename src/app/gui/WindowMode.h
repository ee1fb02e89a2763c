#pragma once

class PollingCycle;
class QApplication;
class QCoreApplication;

// Loads Qt's own Spanish texts (standard buttons, file dialogs) from qt6-translations-l10n;
// false when they are not installed.
bool InstallQtTranslations(QCoreApplication& app);

// Shows the window over the given cycle and runs the event loop until the window is closed
// (and a last error box, if closing could not save the settings, is dismissed). Returns the
// event loop's exit code.
// With |inTray| (the session's autostart) the window starts hidden in the notification area,
// where there is one.
int RunWindow(QApplication& app, PollingCycle& cycle, bool inTray = false);
