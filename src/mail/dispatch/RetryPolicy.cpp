/*
 * Picks the wait by the number of attempts made and ends the retries at kRetryFor.
 */
#include "mail/dispatch/RetryPolicy.h"

#include <array>

std::optional<std::chrono::minutes> NextTryIn(OutcomeKind kind, int attempts,
                                              std::chrono::minutes sinceFirst) {
    if (kind != OutcomeKind::Transient || attempts < 1) {
        return std::nullopt;
    }
    static constexpr std::array<int, 5> kBackoff{1, 5, 15, 30, 60};
    const auto index = static_cast<std::size_t>(attempts - 1);
    const std::chrono::minutes wait(index < kBackoff.size() ? kBackoff[index] : 60);
    // The limit itself is still allowed: 71 hours plus 60 minutes gives 72 and passes.
    if (sinceFirst + wait > kRetryFor) {
        return std::nullopt;
    }
    return wait;
}
