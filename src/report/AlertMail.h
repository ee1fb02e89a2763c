#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Something that happened to eMule and is worth a mail of its own.
enum class AlertKind {
    Completed,     // a download completed
    Disconnected,  // eMule lost its connection (and stayed without it)
    Reconnected,   // ... and has it again
    Silent,        // eMule stopped rewriting its online signature: stopped or frozen
    Responding,    // ... and rewrites it again
};

struct AlertEvent {
    AlertKind kind = AlertKind::Completed;
    QDateTime when;  // when the download completed, or when the state changed
    // Completed: the download.
    QString downloadName;
    std::uint64_t downloadSize = 0;
    // Disconnected, Reconnected: the server as the online signature names it (raw bytes,
    // eMule's code page or UTF-8). Empty when it is not known.
    std::string serverName;
    std::string serverAddress;
    std::string serverPort;
};

namespace alertmail {

// The subject of a mail that starts with an event of this kind, as Latin-1 bytes.
const std::string& Subject(AlertKind kind);

// A short HTML mail in the report's style: one paragraph per event, in the given order, then
// the footer. Latin-1 lines; every outside value escaped.
std::vector<std::string> Compose(const std::vector<AlertEvent>& events,
                                 const std::string& decimalSeparator);

// The same mail as plain text, UTF-8 lines: one line per event (and its server), the footer.
std::vector<std::string> ComposeText(const std::vector<AlertEvent>& events,
                                     const std::string& decimalSeparator);

}  // namespace alertmail
