/*
 * Converts the alert settings from and to their two key texts, and derives the alerts' time spans
 * from the length of a minute. Reader and writer share the same three words, so written settings
 * read back equal as long as the delay is at least 1.
 */
#include "app/core/alerts/AlertSettings.h"

#include <QStringList>
#include <algorithm>

namespace {

constexpr const char* kCompleted = "termine";
constexpr const char* kDisconnected = "deconnecte";
constexpr const char* kSilent = "arrete";

}  // namespace

AlertSettings ParseAlertSettings(const QString& alerts, const QString& delay) {
    AlertSettings settings;
    for (const QString& word : alerts.split(u',', Qt::SkipEmptyParts)) {
        const QString event = word.trimmed().toLower();
        // Or-ing keeps what an earlier word set, so order and repeats do not matter: " Termine,
        // arrete,termine" gives completed and silent.
        settings.completed |= event == QLatin1String(kCompleted);
        settings.disconnected |= event == QLatin1String(kDisconnected);
        settings.silent |= event == QLatin1String(kSilent);
    }
    bool ok = false;
    const int minutes = delay.trimmed().toInt(&ok);
    // "0" and "-3" are numbers and become 1; "" and "2.5" fail to parse and give the default 5.
    settings.delayMinutes = ok ? std::max(minutes, 1) : kDefaultAlertDelayMinutes;
    return settings;
}

QString AlertsKeyText(const AlertSettings& settings) {
    QStringList words;
    if (settings.completed) {
        words << QLatin1String(kCompleted);
    }
    if (settings.disconnected) {
        words << QLatin1String(kDisconnected);
    }
    if (settings.silent) {
        words << QLatin1String(kSilent);
    }
    return words.join(u',');
}

QString AlertDelayKeyText(const AlertSettings& settings) {
    return QString::number(settings.delayMinutes);
}

AlertTimings AlertTimings::For(std::chrono::milliseconds minute, int delayMinutes) {
    using std::chrono::milliseconds;
    // eMule's saves take a few steps within milliseconds; a second and a half is quiet enough,
    // and shortened minutes shorten it too.
    const milliseconds quiet = std::clamp(minute / 40, milliseconds(20), milliseconds(1500));
    // The values are positional and share one type, so a swap would still compile. A real minute
    // gives 1.5 s, 60 s, 30 s, 1 h, 5 min and the delay.
    return AlertTimings{quiet,       minute,     minute / 2,
                        minute * 60, minute * 5, minute * std::max(delayMinutes, 1)};
}
