/*
 * Converts between OLE dates, which count days from 1899-12-30 and hold the time of day as a
 * fraction, and calendar fields, going through seconds since 1970 and the civil-date helpers.
 */
#include "platform/text/OleDate.h"

#include <cmath>

#include "platform/text/CivilTime.h"

namespace {

// 1899-12-30 counted in days from 1970-01-01.
constexpr std::int64_t kOleEpochDays = -25569;

}  // namespace

namespace platform {

DATE DateFromParts(int year, int month, int day, int secondOfDay) {
    const std::int64_t days = DaysFromCivil(year, month, day) - kOleEpochDays;
    const double fraction = static_cast<double>(secondOfDay) / static_cast<double>(kSecondsPerDay);
    // Before the epoch the fraction is subtracted, because the time stays a positive fraction on a
    // negative day: 1899-12-29 06:00 is -1.25.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

}  // namespace platform

INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time) {
    // The wide bounds only keep the arithmetic in range; the year check decides.
    if (time == nullptr || !(date > platform::kMinDateDay - 2) ||
        !(date < platform::kMaxDateDay + 2)) {
        return FALSE;
    }
    const double day = std::trunc(date);
    // The absolute fraction undoes that sign, and rounding to whole seconds can carry a value like
    // 0.99999999 into the next day's midnight.
    const std::int64_t seconds = std::llround(std::fabs(date - day) * platform::kSecondsPerDay);
    const std::int64_t total =
        (static_cast<std::int64_t>(day) + kOleEpochDays) * platform::kSecondsPerDay + seconds;
    SYSTEMTIME result{};
    if (!platform::SystemTimeFromSeconds(total, 0, platform::kMinDateYear, platform::kMaxDateYear,
                                         result)) {
        return FALSE;
    }
    *time = result;
    return TRUE;
}

INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date) {
    if (time == nullptr || date == nullptr ||
        !platform::IsValidDate(*time, platform::kMinDateYear, platform::kMaxDateYear) ||
        time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59) {
        return FALSE;
    }
    *date = platform::DateFromParts(time->wYear, time->wMonth, time->wDay,
                                    time->wHour * 3600 + time->wMinute * 60 + time->wSecond);
    return TRUE;
}
