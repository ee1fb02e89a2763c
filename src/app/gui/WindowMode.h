#pragma once

class PollingCycle;
class QApplication;

// Shows the window over the given cycle and runs the event loop until the window is closed
// (and a last error box, if closing could not save the settings, is dismissed). Returns the
// event loop's exit code.
int RunWindow(QApplication& app, PollingCycle& cycle);
