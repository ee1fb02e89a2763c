/*
 * Two independent trackers turn observations into alert events: one follows rewrites of the
 * signature file, the other the set of downloads. Each is started with a baseline that raises no
 * event and is then fed what changed. Their timers supply the conclusions that come from nothing
 * happening: a drop that lasted, a silence, a completed file that never arrived. Stop forgets what
 * was observed but keeps the configuration.
 */
#include "app/core/alerts/AlertTrackers.h"

#include <algorithm>

namespace {

// File systems with coarse times (FAT keeps two seconds) may date an arrival a little early.
constexpr std::chrono::seconds kFileTimeSlack{2};

}  // namespace

SignatureTracker::SignatureTracker(Clock& clock, AlertSink onEvent)
    : clock_(clock),
      onEvent_(std::move(onEvent)),
      disconnectionTimer_(clock.MakeTimer([this] { DisconnectionLasted(); })),
      silenceTimer_(clock.MakeTimer([this] { SilenceLasted(); })) {}

// Only stores the values: a timer already running keeps its old length until it is next started.
void SignatureTracker::Configure(bool watchConnection, bool watchSilence,
                                 std::chrono::milliseconds delay) {
    watchConnection_ = watchConnection;
    watchSilence_ = watchSilence;
    delay_ = delay;
}

void SignatureTracker::Start(const std::optional<OnlineSignatureValues>& values) {
    Stop();
    // Without readable values connected_ stays unset, and the first readable rewrite becomes the
    // baseline instead.
    if (values) {
        connected_ = values->IsConnected();
        if (*connected_) {
            lastServer_ = *values;
        }
    }
}

void SignatureTracker::Stop() {
    disconnectionTimer_->Stop();
    silenceTimer_->Stop();
    connected_.reset();
    lastServer_ = {};
    disconnectionMailed_ = false;
    rewrites_ = 0;
    silenceMailed_ = false;
}

void SignatureTracker::Rewritten(const std::optional<OnlineSignatureValues>& values) {
    const QDateTime now = clock_.Now();
    // Counting starts over, so the rewrite that ends a silence is number one and the silence timer
    // waits for a second.
    if (silenceMailed_) {
        silenceMailed_ = false;
        rewrites_ = 0;
        Emit(AlertKind::Responding, now, nullptr);
    }
    lastRewrite_ = now;
    ++rewrites_;
    if (watchSilence_ && rewrites_ >= 2) {
        silenceTimer_->Start(delay_);
    }
    // An unreadable file still counts as a rewrite for the silence, but leaves the connection
    // state as it was.
    if (values) {
        Observe(*values);
    }
}

void SignatureTracker::Observe(const OnlineSignatureValues& values) {
    const bool connected = values.IsConnected();
    // With no earlier state the current one stands in for it, so a first reading is not a change.
    const bool wasConnected = connected_.value_or(connected);
    connected_ = connected;
    if (connected) {
        lastServer_ = values;
    }
    // The state above is updated even when the connection is not watched; only timers and events
    // stop here.
    if (!watchConnection_ || connected == wasConnected) {
        return;
    }
    if (!connected) {
        disconnectedAt_ = clock_.Now();
        disconnectionTimer_->Start(delay_);
    } else if (disconnectionTimer_->Active()) {
        disconnectionTimer_->Stop();  // a short drop: a server change, a quick reconnect
    } else if (disconnectionMailed_) {
        // A return with neither a running timer nor a mailed disconnection raises nothing, as when
        // watching began while eMule was disconnected.
        disconnectionMailed_ = false;
        Emit(AlertKind::Reconnected, clock_.Now(), &values);
    }
}

void SignatureTracker::DisconnectionLasted() {
    disconnectionMailed_ = true;
    // Dated when the drop was seen, not when the delay ran out. Only connected values replace
    // lastServer_, so it still names the server that was lost.
    Emit(AlertKind::Disconnected, disconnectedAt_, &lastServer_);
}

void SignatureTracker::SilenceLasted() {
    silenceMailed_ = true;
    // Dated at the last rewrite: with a delay of 5 minutes and a last rewrite at 12:00, the event
    // fires at 12:05 and says 12:00.
    Emit(AlertKind::Silent, lastRewrite_, nullptr);
}

void SignatureTracker::Emit(AlertKind kind, const QDateTime& when,
                            const OnlineSignatureValues* server) {
    AlertEvent event;
    event.kind = kind;
    event.when = when;
    if (server) {
        event.serverName = server->ServerName;
        event.serverAddress = server->ServerIp;
        event.serverPort = server->ServerPort;
    }
    if (onEvent_) {
        onEvent_(event);
    }
}

DownloadTracker::DownloadTracker(Clock& clock, AlertSink onEvent)
    : clock_(clock),
      onEvent_(std::move(onEvent)),
      waitTimer_(clock.MakeTimer([this] { Resolve(incomingDir_); })) {}

void DownloadTracker::Start(DownloadSet downloads) {
    Stop();
    // Track has to read the set before it is moved into known_.
    Track(downloads);
    known_ = std::move(downloads);
}

void DownloadTracker::Stop() {
    waitTimer_->Stop();
    known_.clear();
    seenSince_.clear();
    gone_.clear();
}

void DownloadTracker::Track(const DownloadSet& downloads) {
    const auto now = std::chrono::system_clock::now();
    for (const auto& [hash, entry] : downloads) {
        // try_emplace keeps the first time a download was seen, however often the set is read
        // again.
        seenSince_.try_emplace(hash, now);
    }
    std::erase_if(seenSince_, [&](const auto& seen) { return !downloads.contains(seen.first); });
}

void DownloadTracker::Update(DownloadSet downloads, const std::filesystem::path& incomingDir) {
    incomingDir_ = incomingDir;
    const QDateTime giveUpAt = clock_.Now().addMSecs(wait_.count());
    for (DownloadEntry& entry : GoneDownloads(known_, downloads)) {
        // Must come before Track, which erases the times of downloads that left; at() relies on
        // Track having run for the set in known_.
        const auto since = seenSince_.at(entry.hash);
        gone_.push_back(Gone{std::move(entry), since, giveUpAt});
    }
    // A download that is back (moved to another temporary directory, renumbered) never left.
    std::erase_if(gone_, [&](const Gone& gone) { return downloads.contains(gone.download.hash); });
    Track(downloads);
    known_ = std::move(downloads);
    // The file may already have arrived, so the first look does not wait for the timer.
    Resolve(incomingDir);
}

void DownloadTracker::IncomingChanged(const std::filesystem::path& incomingDir) {
    incomingDir_ = incomingDir;
    Resolve(incomingDir);
}

void DownloadTracker::Resolve(const std::filesystem::path& incomingDir) {
    const QDateTime now = clock_.Now();
    std::vector<AlertEvent> completed;
    std::erase_if(gone_, [&](const Gone& gone) {
        // Tested before the deadline, so a file found at the last look still counts as completed.
        if (CompletedFile(gone.download, incomingDir, gone.seenSince - kFileTimeSlack)) {
            AlertEvent event;
            event.kind = AlertKind::Completed;
            event.when = now;
            event.downloadName = gone.download.name;
            event.downloadSize = gone.download.size;
            completed.push_back(std::move(event));
            return true;
        }
        return gone.giveUpAt <= now;  // cancelled
    });
    // Events go out only after gone_ and the timer are up to date, so the sink finds the tracker
    // in a settled state.
    ArmWait();
    for (const AlertEvent& event : completed) {
        if (onEvent_) {
            onEvent_(event);
        }
    }
}

void DownloadTracker::ArmWait() {
    if (gone_.empty()) {
        waitTimer_->Stop();
        return;
    }
    const auto earliest =
        std::min_element(gone_.begin(), gone_.end(),
                         [](const Gone& a, const Gone& b) { return a.giveUpAt < b.giveUpAt; });
    // With 10 s and 40 s left the timer runs 10 s, and the next Resolve arms it for the other 30.
    // A deadline already past gives 0, not a negative time.
    waitTimer_->Start(
        std::chrono::milliseconds(std::max<qint64>(clock_.Now().msecsTo(earliest->giveUpAt), 0)));
}
