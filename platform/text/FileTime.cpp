/*
 * Converts Unix seconds and nanoseconds, or a system_clock time point, to FILETIME by scaling both
 * to 100 ns ticks, adding the 1601-to-1970 offset and splitting the count into halves.
 */
#include "platform/text/FileTime.h"

namespace platform {

FILETIME FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t ticks =
        seconds * 10000000 + nanoseconds / 100 + static_cast<std::int64_t>(kUnixEpochTicks);
    return FileTimeFromTicks(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

FILETIME FileTimeFromTimePoint(std::chrono::system_clock::time_point time) {
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    return FileTimeFromUnix(since.count() / 1000000000, since.count() % 1000000000);
}

}  // namespace platform
