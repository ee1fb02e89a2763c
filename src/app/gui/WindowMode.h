#pragma once

#include <filesystem>
#include <memory>

#include "app/core/InstanceLock.h"
#include "app/gui/WindowChannel.h"

class PollingCycle;
class QApplication;

// One window per config.ini, and none while another program polls with it.
class WindowInstance {
  public:
    explicit WindowInstance(const std::filesystem::path& configIni);

    // Whether this start opens the window. When not, the window already open was asked to come
    // to the front, or the user was told that another program polls (a box, unless the session
    // started it in the tray; the log always); the program then ends with status 0.
    bool First(bool inTray);

    // Held while the window polls or sends (taken by "Iniciar", let go by "Parar").
    std::shared_ptr<InstanceLock> PollLock;
    WindowChannel Channel;

  private:
    std::filesystem::path configIni_;
    InstanceLock windowLock_;
};

// Shows the window over the given cycle and runs the event loop until the window is closed
// (and a last error box, if closing could not save the settings, is dismissed). Returns the
// event loop's exit code.
// With |inTray| (the session's autostart) the window starts hidden in the notification area,
// where there is one.
// With |instance|, the window polls under its lock and a later start brings it to the front.
int RunWindow(QApplication& app, PollingCycle& cycle, bool inTray = false,
              WindowInstance* instance = nullptr);
