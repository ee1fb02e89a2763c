#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "mail/MailError.h"
#include "mail/SubmissionSettings.h"
#include "texts/SettingNaming.h"

// What went wrong in a failed attempt, as far as advice needs to know.
struct FailureFacts {
    MailError error;          // advice looks at its kind and code, never at its detail
    bool submission = false;  // through the user's server, else direct to an exchanger
    SubmissionSecurity security = SubmissionSecurity::StartTls;
    std::uint16_t port = 25;
    // Connecting failed before any server of the attempt had answered (for submission: the
    // one server). A connection failure after another exchanger answered is that host's own.
    bool firstContact = false;
    bool beforeGreeting = false;          // connected, but no greeting came
    bool encrypted = false;               // the session was encrypted when it failed
    std::string enhanced;                 // Reply: its enhanced status code ("5.7.26"), if any
    std::string subject, issuer, sha256;  // Certificate: the peer certificate
    bool oauth = false;                   // the login was an OAuth 2 one
};

// Advice in plain words for the common failures, chosen by the error's kind and code and the
// facts beside them, never by text (the interface-texts table, so the window and stderr say
// the same); empty when none fits.
QString MailAdvice(const FailureFacts& facts, SettingNaming naming = SettingNaming::ConfigKeys);

// Whether an enhanced status code is a provider's word that passwords are no longer taken for
// mail programs (Microsoft's 5.7.139 and 5.7.30, Gmail's 5.7.9).
bool IsPasswordsRefused(const std::string& enhanced);

// The enhanced status code of a reply line ("5.7.26"), or empty.
std::string EnhancedStatusCode(const std::string& replyLine);
