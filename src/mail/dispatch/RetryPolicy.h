#pragma once

#include <chrono>
#include <optional>

#include "mail/dispatch/Outcome.h"

// The one schedule for a mail that may go again: 1, 5, 15, 30 and 60 minutes after the
// attempts, then hourly, for as long as the mail is at most kRetryFor old.
inline constexpr std::chrono::hours kRetryFor{72};

// How long after an attempt ending in |kind| the same mail goes again, |attempts| attempts
// made so far (1 after the first), the first of them |sinceFirst| ago; nullopt: never.
std::optional<std::chrono::minutes> NextTryIn(OutcomeKind kind, int attempts,
                                              std::chrono::minutes sinceFirst);
