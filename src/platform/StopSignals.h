#pragma once

#include <QObject>
#include <functional>
#include <memory>

// The system's requests that the program stop: SIGINT and SIGTERM on POSIX; Ctrl+C, Ctrl+Break,
// the console's closing and the session's end on Windows. Each is handed to OnStop from the
// event loop, never inside a signal handler, with the number of the POSIX signal it stands for
// (SIGINT for an interrupt from the keyboard, SIGTERM for the others). While one object lives,
// these requests no longer end the program by themselves.
class StopSignals : public QObject {
  public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // False when the requests could not be caught (the program would then die of them).
    bool Watching() const;

    std::function<void(int signalNumber)> OnStop;

  private:
    struct Native;
    std::unique_ptr<Native> native_;
};
