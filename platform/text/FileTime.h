#pragma once
// FILETIME: a point in time as 100 ns intervals since 1601-01-01 UTC, in two 32-bit halves.

#include <chrono>
#include <cstdint>

#include "platform/WinTypes.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

namespace platform {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;

constexpr std::uint64_t FileTimeTicks(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr FILETIME FileTimeFromTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Seconds and nanoseconds since 1970-01-01 UTC (times before 1601 clamp to 0).
FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
FILETIME FileTimeFromTimePoint(std::chrono::system_clock::time_point time);

}  // namespace platform
