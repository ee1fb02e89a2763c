/*
 * Takes the offset, in seconds, from the broken-down local time that localtime_r fills in.
 */
#include "platform/TimeZone.h"

std::chrono::seconds LocalOffsetFromUtc(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        return std::chrono::seconds(0);
    }
    return std::chrono::seconds(local.tm_gmtoff);
}
