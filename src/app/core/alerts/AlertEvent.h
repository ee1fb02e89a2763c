#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "report/AlertMail.h"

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

// The subject of a mail that starts with an event of this kind, as Latin-1 bytes.
const std::string& AlertSubject(AlertKind kind);

// The events as the alert mail tells them, one paragraph each, in the given order.
std::vector<alertmail::Notice> AlertNotices(const std::vector<AlertEvent>& events);
