#pragma once

#include <chrono>
#include <ctime>

// How far the system's local time at |when| is ahead of UTC (negative west of Greenwich),
// summer time included; zero when the system cannot tell.
std::chrono::seconds LocalOffsetFromUtc(std::time_t when);
