#pragma once

#include <QString>
#include <chrono>

// Which events are mailed (config.ini "avis") and how long a disconnection or a silence must
// last before it is (config.ini "avis_delai", whole minutes).
struct AlertSettings {
    bool completed = false;     // termine
    bool disconnected = false;  // deconnecte
    bool silent = false;        // arrete
    int delayMinutes = 5;

    bool Any() const { return completed || disconnected || silent; }
    bool operator==(const AlertSettings&) const = default;
};

inline constexpr int kDefaultAlertDelayMinutes = 5;

// Reads "avis" (comma-separated words, case and blanks ignored; unknown words are skipped) and
// "avis_delai" (a whole number of minutes, at least 1; the default when missing or not a
// number).
AlertSettings ParseAlertSettings(const QString& alerts, const QString& delay);

// The two keys' texts for |settings|, in the order the words are documented.
QString AlertsKeyText(const AlertSettings& settings);
QString AlertDelayKeyText(const AlertSettings& settings);

// The lengths of time the alerts work with, from the length of a minute (whole-program tests
// shorten it).
struct AlertTimings {
    std::chrono::milliseconds quiet;  // a burst of file changes has settled
    std::chrono::milliseconds
        completionWait;                    // a completed file may arrive after its part.met left
    std::chrono::milliseconds batch;       // an alert mail waits this long for more events
    std::chrono::milliseconds rateWindow;  // at most kAlertMailsPerWindow mails in it
    std::chrono::milliseconds retry;       // a failed alert mail is tried again after it
    std::chrono::milliseconds delay;       // avis_delai

    static AlertTimings For(std::chrono::milliseconds minute, int delayMinutes);
};

inline constexpr int kAlertMailsPerWindow = 12;
