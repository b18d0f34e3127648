#include "platform/text/TimeZone.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>

#include "platform/LastError.h"
#include "platform/text/CivilTime.h"

namespace {

// Seconds that local time is ahead of UTC at the moment `seconds` after 1970-01-01 UTC.
std::optional<std::int64_t> OffsetAt(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (localtime_r(&moment, &fields) == nullptr) {
        return std::nullopt;
    }
    return fields.tm_gmtoff;
}

bool IsConvertible(const SYSTEMTIME* time) {
    return platform::IsValidDate(*time, platform::kFileTimeMinYear, platform::kFileTimeMaxYear) &&
           platform::IsValidTimeOfDay(*time);
}

// Checks the arguments and re-reads the zone; false with the last error set on failure.
bool PrepareConversion(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* from,
                       const SYSTEMTIME* to) {
    if (zone != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    if (from == nullptr || to == nullptr || !IsConvertible(from)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    tzset();
    return true;
}

BOOL Store(std::int64_t seconds, WORD milliseconds, SYSTEMTIME* out) {
    SYSTEMTIME result{};
    if (!platform::SystemTimeFromSeconds(seconds, milliseconds, platform::kFileTimeMinYear,
                                         platform::kFileTimeMaxYear, result)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *out = result;
    return TRUE;
}

// The UTC moment of local wall-clock seconds `wall`. The offsets a day before and a day after
// bracket any transition near it; when neither or both readings hold, the larger offset (the
// daylight one) is taken.
std::optional<std::int64_t> UtcOfWallClock(std::int64_t wall) {
    const auto before = OffsetAt(wall - platform::kSecondsPerDay);
    const auto after = OffsetAt(wall + platform::kSecondsPerDay);
    if (!before || !after) {
        return std::nullopt;
    }
    if (*before == *after) {
        return wall - *before;
    }
    const bool beforeHolds = OffsetAt(wall - *before) == before;
    const bool afterHolds = OffsetAt(wall - *after) == after;
    if (beforeHolds != afterHolds) {
        return wall - (beforeHolds ? *before : *after);
    }
    return wall - std::max(*before, *after);
}

}  // namespace

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local) {
    if (!PrepareConversion(zone, utc, local)) {
        return FALSE;
    }
    const std::int64_t seconds = platform::SecondsFromSystemTime(*utc);
    const auto offset = OffsetAt(seconds);
    if (!offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Store(seconds + *offset, utc->wMilliseconds, local);
}

BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     SYSTEMTIME* utc) {
    if (!PrepareConversion(zone, local, utc)) {
        return FALSE;
    }
    const auto seconds = UtcOfWallClock(platform::SecondsFromSystemTime(*local));
    if (!seconds) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return Store(*seconds, local->wMilliseconds, utc);
}
