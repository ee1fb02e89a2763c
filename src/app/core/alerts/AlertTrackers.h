#pragma once

#include <QDateTime>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/Clock.h"
#include "app/core/alerts/AlertEvent.h"
#include "emule/DownloadSet.h"
#include "emule/OnlineSignature.h"

using AlertSink = std::function<void(const AlertEvent&)>;

// Turns what onlinesig.dat says, and how often it is rewritten, into the connection and
// silence events.
//
// Connection: a change from connected to not connected that lasts |delay| is an event; once it
// is, the return to connected is one too. A shorter drop is nothing.
// Silence: eMule rewrites the file every few seconds while it runs. Once it has been rewritten
// twice, no rewrite for |delay| is an event, and the next rewrite is one too. A single-shot
// timer re-armed at each rewrite measures it.
class SignatureTracker {
  public:
    SignatureTracker(Clock& clock, AlertSink onEvent);

    void Configure(bool watchConnection, bool watchSilence, std::chrono::milliseconds delay);
    // The state found when watching starts: no event, and not a rewrite.
    void Start(const std::optional<OnlineSignatureValues>& values);
    // One rewrite of the file, with what it says now (nothing when it could not be read).
    void Rewritten(const std::optional<OnlineSignatureValues>& values);
    void Stop();

  private:
    void Observe(const OnlineSignatureValues& values);
    void DisconnectionLasted();
    void SilenceLasted();
    void Emit(AlertKind kind, const QDateTime& when, const OnlineSignatureValues* server);

    Clock& clock_;
    AlertSink onEvent_;
    bool watchConnection_ = false;
    bool watchSilence_ = false;
    std::chrono::milliseconds delay_{0};

    std::optional<bool> connected_;
    OnlineSignatureValues lastServer_;
    QDateTime disconnectedAt_;
    bool disconnectionMailed_ = false;
    std::unique_ptr<SingleShotTimer> disconnectionTimer_;

    int rewrites_ = 0;
    QDateTime lastRewrite_;
    bool silenceMailed_ = false;
    std::unique_ptr<SingleShotTimer> silenceTimer_;
};

// Turns changes of the set of downloads into completion events: a download whose part.met is
// gone completed when its file is in the incoming directory, now or within |wait|; otherwise
// it was cancelled, which is nothing.
class DownloadTracker {
  public:
    DownloadTracker(Clock& clock, AlertSink onEvent);

    void Configure(std::chrono::milliseconds wait) { wait_ = wait; }
    // The downloads found when watching starts.
    void Start(DownloadSet downloads);
    // The downloads now; |incomingDir| is where completed files arrive.
    void Update(DownloadSet downloads, const std::filesystem::path& incomingDir);
    // The incoming directory changed: a download gone a moment ago may have arrived.
    void IncomingChanged(const std::filesystem::path& incomingDir);
    void Stop();

    const DownloadSet& Known() const { return known_; }
    std::size_t Unresolved() const { return gone_.size(); }

  private:
    struct Gone {
        DownloadEntry download;
        std::chrono::system_clock::time_point seenSince;
        QDateTime giveUpAt;
    };

    void Track(const DownloadSet& downloads);
    void Resolve(const std::filesystem::path& incomingDir);
    void ArmWait();

    Clock& clock_;
    AlertSink onEvent_;
    std::chrono::milliseconds wait_{60000};
    DownloadSet known_;
    // When each known download was first seen (file-system time, as file times are).
    std::map<std::string, std::chrono::system_clock::time_point> seenSince_;
    std::vector<Gone> gone_;
    std::filesystem::path incomingDir_;
    std::unique_ptr<SingleShotTimer> waitTimer_;
};
