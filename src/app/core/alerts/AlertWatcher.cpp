/*
 * Follows eMule's files through Qt's file notifications and turns what changed into alert events.
 * Start reads the places, sets the watches and takes a first snapshot; after that control runs
 * from Changed, which collects paths and arms a timer, to Settle, which compares file identities
 * with the stored ones and passes fresh readings to the signature and download trackers. Both
 * trackers report through the one sink given to the constructor. Reconcile has to follow any
 * change of the places, since the watches are derived from them.
 */
#include "app/core/alerts/AlertWatcher.h"

#include <QFile>
#include <algorithm>

#include "emule/EmulePreferences.h"
#include "platform/FileStatus.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

// A burst that never goes quiet is still settled after this many quiet delays, so that a busy
// directory cannot hold back the rewrites of onlinesig.dat for long.
constexpr int kLongestBurstInQuietDelays = 4;

QString WatcherPath(const std::filesystem::path& path) {
    return PathToQString(path);
}

// Cuts "/a/b/" down to "/a/b", while the root "/" stays as it is because it has no relative part.
// Without this, parent_path() of "/a/b/" would be "/a/b" itself instead of "/a", and Reconcile
// would miss the real parent.
std::filesystem::path WithoutTrailingSeparator(std::filesystem::path path) {
    while (path.has_relative_path() && !path.has_filename()) {
        path = path.parent_path();
    }
    return path;
}

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool Exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

AlertPlaces ReadAlertPlaces(const std::filesystem::path& emuleDir) {
    const std::filesystem::path dir = WithoutTrailingSeparator(emuleDir);
    const EmulePreferences preferences = ReadEmulePreferences(dir);
    AlertPlaces places;
    places.signatureFile = dir / "onlinesig.dat";
    places.settingsFile = preferences.SettingsFile;
    for (const auto& temp : preferences.TempDirs) {
        places.tempDirs.push_back(WithoutTrailingSeparator(temp));
    }
    // Mapped as eMule means it (relative, or a Wine drive letter); empty when unmapped.
    places.incomingDir = WithoutTrailingSeparator(preferences.IncomingDir);
    return places;
}

AlertWatcher::AlertWatcher(Clock& clock, AlertSink onEvent)
    : clock_(clock),
      onEvent_(std::move(onEvent)),
      signature_(clock, [this](const AlertEvent& event) { onEvent_(event); }),
      downloads_(clock, [this](const AlertEvent& event) { onEvent_(event); }),
      quietTimer_(clock.MakeTimer([this] { Settle(); })) {}

AlertWatcher::~AlertWatcher() = default;

// Made with the first watch: a program with no alert enabled never opens the kernel's
// notifications (nor pays for their code's pages while it waits).
QFileSystemWatcher& AlertWatcher::Watcher() {
    if (!watcher_) {
        watcher_ = std::make_unique<QFileSystemWatcher>();
        QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                         [this](const QString& path) { Changed(path); });
        QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                         [this](const QString& path) { Changed(path); });
    }
    return *watcher_;
}

// Always begins from a stopped state, so a restart carries over no identities, and the early
// return leaves nothing watched. The trackers get their settings before their first reading.
void AlertWatcher::Start(const std::filesystem::path& emuleDir, const AlertSettings& settings,
                         const AlertTimings& timings) {
    Stop();
    if (!settings.Any() || emuleDir.empty()) {
        return;
    }
    watching_ = true;
    emuleDir_ = emuleDir;
    settings_ = settings;
    timings_ = timings;
    signature_.Configure(settings.disconnected, settings.silent, timings.delay);
    downloads_.Configure(timings.completionWait);

    places_ = PlacesOf(emuleDir_);
    settingsIdentity_ = IdentityOf(places_.settingsFile);
    Reconcile();
    // Taken before the content is read: a rewrite that falls between the two leaves the older
    // identity here, and the next settle sees a difference. The temp directories below follow the
    // same order.
    signatureIdentity_ = IdentityOf(places_.signatureFile);
    signature_.Start(ReadSignature());
    if (settings_.completed) {
        for (const auto& dir : places_.tempDirs) {
            tempIdentities_[dir] = IdentityOf(dir);
        }
        incomingIdentity_ = IdentityOf(places_.incomingDir);
        downloads_.Start(ReadDownloadSet(places_.tempDirs, {}, reader_));
    }
}

// Clearing the flag makes Changed ignore a late notification, which could otherwise arm the timer
// again. The watcher object itself is kept for the next Start.
void AlertWatcher::Stop() {
    watching_ = false;
    quietTimer_->Stop();
    const QStringList paths = WatchedPaths();
    if (!paths.isEmpty()) {
        // watcher_ may be null here, but then WatchedPaths() is empty and this line is not
        // reached.
        watcher_->removePaths(paths);
    }
    watched_.clear();
    changedPaths_.clear();
    tempIdentities_.clear();
    incomingIdentity_.reset();
    signatureIdentity_.reset();
    settingsIdentity_.reset();
    signature_.Stop();
    downloads_.Stop();
}

QStringList AlertWatcher::WatchedPaths() const {
    return watcher_ ? watcher_->files() + watcher_->directories() : QStringList();
}

// A path without a status gives no identity. Two missing results compare equal, so a file absent
// both before and now is no change, while appearing or vanishing is one.
std::optional<AlertWatcher::Identity> AlertWatcher::IdentityOf(const std::filesystem::path& path) {
    const std::optional<FileStatus> status = StatusOf(path);
    if (!status) {
        return std::nullopt;
    }
    return Identity{status->device, status->inode, status->modifiedNs, status->changedNs,
                    static_cast<std::int64_t>(status->size)};
}

// Each notification restarts the quiet delay, but never past the burst's limit. With a quiet delay
// of 2000 ms the limit is 8000 ms: a change 7000 ms into the burst arms the timer for 1000 ms
// only, and one at 8000 ms or later for 0.
void AlertWatcher::Changed(const QString& path) {
    if (!watching_) {
        return;
    }
    changedPaths_.insert(path);
    const QDateTime now = clock_.Now();
    // An idle timer means that the last burst was settled, so this change opens a new one.
    if (!quietTimer_->Active()) {
        burstBegan_ = now;
    }
    const qint64 longest = timings_.quiet.count() * kLongestBurstInQuietDelays;
    const qint64 left = std::max<qint64>(longest - burstBegan_.msecsTo(now), 0);
    quietTimer_->Start(std::chrono::milliseconds(std::min<qint64>(timings_.quiet.count(), left)));
}

// Order matters: the settings come first because they can move every other place, then the watches
// are renewed, and only then are the files compared.
void AlertWatcher::Settle() {
    const std::set<QString> changed = std::move(changedPaths_);
    // A moved-from set has no guaranteed content, so it is emptied explicitly for the next burst.
    changedPaths_.clear();

    const auto settingsNow = IdentityOf(places_.settingsFile);
    if (settingsNow != settingsIdentity_ ||
        !Exists(places_.settingsFile)) {  // another settings file may have appeared
        settingsIdentity_ = settingsNow;
        places_ = PlacesOf(emuleDir_);
        // Taken again because the new places may name a different settings file from the one
        // compared above.
        settingsIdentity_ = IdentityOf(places_.settingsFile);
    }
    Reconcile();

    const auto signatureNow = IdentityOf(places_.signatureFile);
    // A missing signature file is not reported, but its lost identity is stored below, so its
    // return counts as a rewrite. A notification is enough by itself, even if the identity looks
    // the same.
    if (signatureNow && (signatureNow != signatureIdentity_ ||
                         changed.contains(WatcherPath(places_.signatureFile)))) {
        signature_.Rewritten(ReadSignature());
    }
    signatureIdentity_ = signatureNow;

    if (!settings_.completed) {
        return;
    }
    bool tempChanged = false;
    std::map<std::filesystem::path, std::optional<Identity>> tempNow;
    for (const auto& dir : places_.tempDirs) {
        tempNow[dir] = IdentityOf(dir);
        const auto before = tempIdentities_.find(dir);
        tempChanged |= before == tempIdentities_.end() || before->second != tempNow[dir] ||
                       changed.contains(WatcherPath(dir));
    }
    // Catches a directory dropped from the settings: going from {A, B} to {A}, the loop finds A
    // unchanged, but the sizes 1 and 2 differ. An added directory was already caught as unknown.
    tempChanged |= tempNow.size() != tempIdentities_.size();
    tempIdentities_ = std::move(tempNow);
    const auto incomingNow = IdentityOf(places_.incomingDir);
    const bool incomingChanged =
        incomingNow != incomingIdentity_ || changed.contains(WatcherPath(places_.incomingDir));
    incomingIdentity_ = incomingNow;

    if (tempChanged) {
        // The rescan hands over the incoming directory as well, so a change on both sides needs
        // one call.
        RescanDownloads();
    } else if (incomingChanged) {
        downloads_.IncomingChanged(places_.incomingDir);
    }
}

// Known() gives the reading what the tracker already holds, whereas Start reads with an empty set.
void AlertWatcher::RescanDownloads() {
    downloads_.Update(ReadDownloadSet(places_.tempDirs, downloads_.Known(), reader_),
                      places_.incomingDir);
}

std::optional<OnlineSignatureValues> AlertWatcher::ReadSignature() const {
    try {
        return boucle(places_.signatureFile.parent_path()).Values;
    } catch (const OnlineSignatureError&) {
        return std::nullopt;  // missing for a moment: aMule deletes it before each rewrite
    }
}

// Brings the kernel's watches in line with the places: each one that exists is watched, one
// that does not is waited for through its nearest existing ancestor, and the parent of each
// directory is watched so that a replacement is seen. A watch whose path now names another
// file or directory (replaced) is renewed.
void AlertWatcher::Reconcile() {
    std::map<QString, std::filesystem::path> wanted;
    // Climbs to the nearest existing ancestor, stopping at the root: if "/home/u/x/Temp" and
    // "/home/u/x" are both missing, "/home/u" is watched. A directory that exists also brings in
    // its parent, except at the root. The map merges paths wanted twice.
    const auto want = [&](const std::filesystem::path& path, bool isDirectory) {
        if (path.empty()) {
            return;
        }
        std::filesystem::path existing = path;
        while (!Exists(existing) && existing.has_relative_path()) {
            existing = existing.parent_path();
        }
        if (!Exists(existing)) {
            return;
        }
        wanted.emplace(WatcherPath(existing), existing);
        if (existing == path && isDirectory && path.has_relative_path()) {
            wanted.emplace(WatcherPath(path.parent_path()), path.parent_path());
        }
    };
    want(places_.signatureFile, false);
    want(places_.signatureFile.parent_path(), true);
    want(places_.settingsFile, false);
    want(places_.settingsFile.parent_path(), true);
    if (settings_.completed) {
        for (const auto& dir : places_.tempDirs) {
            want(dir, true);
        }
        want(places_.incomingDir, true);
    }

    // Qt stops watching a file that is removed or renamed, so watched_ alone cannot tell whether a
    // watch is still alive.
    const QStringList present = WatchedPaths();
    for (auto it = watched_.begin(); it != watched_.end();) {
        if (!wanted.contains(it->first)) {
            Watcher().removePath(it->first);
            it = watched_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [key, path] : wanted) {
        const auto identity = IdentityOf(path);
        const auto known = watched_.find(key);
        // Only device and inode count here: a file rewritten in place keeps its watch, while one
        // replaced by a rename has a new inode and needs another.
        const bool current = known != watched_.end() && present.contains(key) && identity &&
                             known->second && identity->device == known->second->device &&
                             identity->inode == known->second->inode;
        if (current) {
            continue;
        }
        // addPath() ignores a path already being watched, so the old watch must go first or it
        // would stay on the replaced file.
        if (present.contains(key)) {
            Watcher().removePath(key);
        }
        Watcher().addPath(key);
        watched_[key] = identity;
    }
}
