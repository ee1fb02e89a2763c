#pragma once

#include <QFileSystemWatcher>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/alerts/AlertSettings.h"
#include "app/core/alerts/AlertTrackers.h"
#include "emule/PartMetFile.h"

// Where eMule keeps what the alerts look at.
struct AlertPlaces {
    std::filesystem::path signatureFile;  // onlinesig.dat
    std::filesystem::path settingsFile;   // preferences.ini or amule.conf
    std::vector<std::filesystem::path> tempDirs;
    std::filesystem::path incomingDir;

    bool operator==(const AlertPlaces&) const = default;
};

// The places of an eMule directory, from its settings file.
AlertPlaces ReadAlertPlaces(const std::filesystem::path& emuleDir);

// Watches eMule's files with the kernel's notifications and reports events to its sink; no
// timer polls a file. Each burst of changes is settled by one quiet delay, so eMule's
// multi-step saves are compared once, after they end; then what changed is compared with
// what was there before.
//
// A path that does not exist yet is waited for through its nearest existing ancestor, and the
// parent of every watched directory is watched too: a directory that appears later (eMule
// started after this program) or is replaced is watched again, and a changed settings file
// moves the watch to its new directories.
class AlertWatcher {
  public:
    AlertWatcher(Clock& clock, AlertSink onEvent);
    ~AlertWatcher();
    AlertWatcher(const AlertWatcher&) = delete;
    AlertWatcher& operator=(const AlertWatcher&) = delete;

    // Starts (or restarts with new settings) watching |emuleDir|. Watches nothing when no
    // event is enabled.
    void Start(const std::filesystem::path& emuleDir, const AlertSettings& settings,
               const AlertTimings& timings);
    void Stop();
    bool Watching() const { return watching_; }

    // What the kernel is asked to report, for a look from outside.
    QStringList WatchedPaths() const;

    // How the places of an eMule directory are found (tests may give their own).
    std::function<AlertPlaces(const std::filesystem::path&)> PlacesOf = ReadAlertPlaces;

  private:
    // What a stat tells of a file: enough to see that it was rewritten or replaced.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::int64_t size = -1;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> IdentityOf(const std::filesystem::path& path);

    QFileSystemWatcher& Watcher();
    void Changed(const QString& path);
    void Settle();
    void Reconcile();
    void RescanDownloads();
    std::optional<OnlineSignatureValues> ReadSignature() const;

    Clock& clock_;
    AlertSink onEvent_;
    SignatureTracker signature_;
    DownloadTracker downloads_;
    TPartMetFile reader_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::unique_ptr<SingleShotTimer> quietTimer_;
    QDateTime burstBegan_;

    bool watching_ = false;
    std::filesystem::path emuleDir_;
    AlertSettings settings_;
    AlertTimings timings_ = AlertTimings::For(std::chrono::minutes(1), kDefaultAlertDelayMinutes);
    AlertPlaces places_;
    std::map<QString, std::optional<Identity>> watched_;  // path as given to the watcher
    std::set<QString> changedPaths_;                      // reported since the last settle
    std::optional<Identity> signatureIdentity_;
    std::optional<Identity> settingsIdentity_;
    std::map<std::filesystem::path, std::optional<Identity>> tempIdentities_;
    std::optional<Identity> incomingIdentity_;
};
