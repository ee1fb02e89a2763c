#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mail/MailDispatch.h"

// A mail kept on disk from before its first attempt until a server accepted it, so that a stop
// or a crash in between loses nothing.
struct OutboxMail {
    std::string id;  // the file's name; ids sort oldest first
    bool report = false;
    std::int64_t created = 0;  // ms since the epoch
    int attempts = 0;
    std::int64_t nextTry = 0;  // ms since the epoch; 0: at once
    MailRequest request;       // without its settings and password: taken when it goes
};

// One file per mail in one directory, each written whole (temporary file, fsync, rename) and
// readable by its owner only. Only the newest report matters, so adding a report removes the
// older ones; alerts all stay. At most Bound mails are kept: beyond, the oldest reports go
// first, then the oldest alerts, each with a log line.
class Outbox {
  public:
    explicit Outbox(std::filesystem::path directory, std::size_t bound = 200);

    std::function<void(const QString&)> OnLog;

    // Throws std::runtime_error naming the file when it cannot be written.
    OutboxMail Add(const MailRequest& request, bool report, std::int64_t now);
    void Save(const OutboxMail& mail);
    void Remove(const std::string& id);
    // Every mail held, oldest first. A file that cannot be read is renamed *.bad and logged.
    std::vector<OutboxMail> Load();
    // Removes the *.bad files last written more than |horizon| ago.
    void RemoveOldBadFiles(std::chrono::hours horizon);

    const std::filesystem::path& Directory() const { return directory_; }

  private:
    std::vector<std::string> Ids() const;
    void Log(const QString& line) const;

    std::filesystem::path directory_;
    std::size_t bound_;
};

// $XDG_STATE_HOME/tolvane/outbox (~/.local/state when unset).
std::filesystem::path DefaultOutboxDirectory();
