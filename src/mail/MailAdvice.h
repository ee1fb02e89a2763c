#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "mail/SubmissionSettings.h"
#include "texts/SettingNaming.h"

// What went wrong in a failed attempt, as far as advice needs to know.
struct FailureFacts {
    enum class Kind {
        Reply,         // the server answered with a refusal
        NoAnswer,      // no connection, or nothing said before the time was up
        Refused,       // nobody listens at that address and port
        TlsHandshake,  // the TLS handshake itself failed
        TlsTimedOut,   // the TLS handshake never finished
        Certificate,   // the certificate was refused (chain, host name or pin)
        Other,
    };
    Kind kind = Kind::Other;
    bool submission = false;  // through the user's server, else direct to an exchanger
    SubmissionSecurity security = SubmissionSecurity::StartTls;
    std::uint16_t port = 25;
    bool beforeGreeting = false;          // NoAnswer: connected, but no greeting came
    bool encrypted = false;               // the session was encrypted when it failed
    int code = 0;                         // Reply: the reply code
    std::string enhanced;                 // Reply: its enhanced status code ("5.7.26"), if any
    std::string subject, issuer, sha256;  // Certificate: the peer certificate
};

// Advice in plain words for the common failures, chosen by the failure's kind and codes only
// (the interface-texts table, so the window and stderr say the same); empty when none fits.
QString MailAdvice(const FailureFacts& facts, SettingNaming naming = SettingNaming::ConfigKeys);

// The enhanced status code of a reply line ("5.7.26"), or empty.
std::string EnhancedStatusCode(const std::string& replyLine);
