#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;

// How a second start of the window with one config.ini reaches the window already open: it
// asks over a local socket of the user's own, and the first window comes to the front.
class WindowChannel : public QObject {
  public:
    explicit WindowChannel(const std::filesystem::path& configIni, QObject* parent = nullptr);
    ~WindowChannel() override;

    // The first window (it holds the window lock, so a socket left there is a dead window's):
    // listens; false when it cannot, and the window then runs without being reachable.
    bool Listen();
    // Raised when a later start asks the window to show itself.
    std::function<void()> OnShowAsked;

    // A later start: asks the window open with |configIni| to come to the front, trying for up
    // to |wait| (it may still be starting); true when it answered.
    static bool AskToShow(const std::filesystem::path& configIni, std::chrono::milliseconds wait);

  private:
    QString address_;
    std::unique_ptr<QLocalServer> server_;
};
