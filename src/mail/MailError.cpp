/*
 * Maps each ErrorKind to a fixed string literal, so callers may keep the pointer and have nothing
 * to free.
 */
#include "mail/MailError.h"

const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None:
            return "none";
        case ErrorKind::Reply:
            return "reply";
        case ErrorKind::Connection:
            return "connection";
        case ErrorKind::TlsHandshake:
            return "TLS handshake";
        case ErrorKind::TlsTimedOut:
            return "TLS time-out";
        case ErrorKind::Certificate:
            return "certificate";
        case ErrorKind::Dns:
            return "DNS";
        case ErrorKind::DnsAnswer:
            return "DNS answer";
        case ErrorKind::Local:
            return "local";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the switch handles
    // each kind.
    return "?";
}
