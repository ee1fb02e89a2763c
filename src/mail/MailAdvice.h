#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "mail/SubmissionSettings.h"

// What went wrong in a failed attempt, as far as advice needs to know.
struct FailureFacts {
    enum class Kind {
        Reply,         // the server answered with a refusal
        NoAnswer,      // no connection, or nothing said before the time was up
        TlsHandshake,  // the TLS handshake itself failed
        Certificate,   // the certificate was refused (chain, host name or pin)
        Other,
    };
    Kind kind = Kind::Other;
    bool submission = false;  // through the user's server, else direct to an exchanger
    SubmissionSecurity security = SubmissionSecurity::StartTls;
    std::uint16_t port = 25;
    bool beforeGreeting = false;          // NoAnswer: connected, but no greeting came
    std::string reply;                    // the server's last reply line (Latin-1)
    std::string subject, issuer, sha256;  // Certificate: the peer certificate
};

// Advice in plain words for the common failures (the interface-texts table, so the window
// and stderr say the same); empty when none fits.
QString MailAdvice(const FailureFacts& facts);

// The enhanced status code of a reply line ("5.7.26"), or empty.
std::string EnhancedStatusCode(const std::string& replyLine);
