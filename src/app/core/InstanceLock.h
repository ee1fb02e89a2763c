#pragma once

#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/UserFolders.h"

class QLockFile;

// The exit status of a program that did not start because another one already polls or sends
// with its settings file.
inline constexpr int kExitAnotherInstance = 3;

// The name a settings file's own files go by beside the others' (in the state folder, in the
// runtime folder): one per config.ini, whatever path names it.
QString ConfigIniTag(const std::filesystem::path& configIni);

// One program at a time polls or sends with one config.ini: two would mail every report twice
// and share the outbox and the history. A lock file in the state folder, named after the
// settings file; the lock of a program that died (kill -9, a crash, a power cut) is taken over.
class InstanceLock {
  public:
    // |kind| tells apart locks of one settings file held for different ends ("poll", "window").
    explicit InstanceLock(const std::filesystem::path& configIni, const QString& kind = "poll",
                          const std::filesystem::path& folder = UserStateFolder());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Outcome {
        Taken,
        HeldElsewhere,
        // No lock file can be made (the state folder is not writable): nothing can be checked,
        // and refusing would stop the reports for a folder they do not need.
        Unusable,
    };
    // Takes the lock, waiting up to |wait| for its holder to let go.
    Outcome Take(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Take, Unusable counting as taken.
    bool TryLock(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    void Unlock();
    bool Held() const;
    // The process holding it, when another one does.
    std::optional<long long> Holder() const;
    // For the user: another program (process N) polls or sends with config.ini.
    QString HeldElsewhereText() const;
    // For the user, after Unusable: which lock file could not be made, and why.
    QString UnusableText() const;

  private:
    std::filesystem::path configIni_;
    std::filesystem::path file_;
    std::unique_ptr<QLockFile> lock_;
    QString unusable_;  // why the lock file could not be made
};
