/*
 * Splits a FILETIME's tick count into whole seconds and milliseconds, moves the seconds from the
 * 1601 epoch to the Unix epoch, and lets SystemTimeFromSeconds fill the calendar fields.
 */
#include "platform/text/FileTimeConvert.h"

#include <climits>
#include <cstdint>

#include "platform/LastError.h"
#include "platform/text/CivilTime.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr auto kUnixEpochSeconds =
    static_cast<std::int64_t>(platform::kUnixEpochTicks / kTicksPerSecond);

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time) {
    if (fileTime == nullptr || time == nullptr || (fileTime->dwHighDateTime & 0x80000000u) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t ticks = platform::FileTimeTicks(*fileTime);
    const auto seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond);
    // The ticks left within the second, divided by 10,000 ticks per millisecond: 12,345,678 ticks
    // leave 2,345,678, which gives 234 ms.
    const auto milliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10'000);
    platform::SystemTimeFromSeconds(seconds - kUnixEpochSeconds, milliseconds,
                                    platform::kFileTimeMinYear, INT_MAX, *time);
    return TRUE;
}
