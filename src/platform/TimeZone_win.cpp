#include "platform/TimeZone.h"

#include <windows.h>

namespace {

// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr long long kUnixEpochInFileTimeSeconds = 11644473600LL;

SYSTEMTIME SystemTimeOf(std::time_t when) {
    const unsigned long long ticks =
        (static_cast<unsigned long long>(when) + kUnixEpochInFileTimeSeconds) * 10000000ULL;
    FILETIME fileTime{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc{};
    ::FileTimeToSystemTime(&fileTime, &utc);
    return utc;
}

long long SecondsOf(const SYSTEMTIME& time) {
    FILETIME fileTime{};
    if (!::SystemTimeToFileTime(&time, &fileTime)) {
        return 0;
    }
    const unsigned long long ticks =
        static_cast<unsigned long long>(fileTime.dwHighDateTime) << 32 | fileTime.dwLowDateTime;
    return static_cast<long long>(ticks / 10000000ULL);
}

}  // namespace

// The zone's rules for the year of |when| (a zone's rules change from year to year), applied by
// the system itself; the current rules when that year's cannot be had.
std::chrono::seconds LocalOffsetFromUtc(std::time_t when) {
    const SYSTEMTIME utc = SystemTimeOf(when);
    DYNAMIC_TIME_ZONE_INFORMATION dynamic{};
    TIME_ZONE_INFORMATION zone{};
    if (::GetDynamicTimeZoneInformation(&dynamic) == TIME_ZONE_ID_INVALID) {
        return std::chrono::seconds(0);
    }
    if (!::GetTimeZoneInformationForYear(utc.wYear, &dynamic, &zone) &&
        ::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        return std::chrono::seconds(0);
    }
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
        return std::chrono::seconds(0);
    }
    return std::chrono::seconds(SecondsOf(local) - SecondsOf(utc));
}
