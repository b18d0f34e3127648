/*
 * Converts between proleptic Gregorian dates and day counts from 1970-01-01 by counting in
 * 400-year eras of 146097 days. DaysFromCivil maps a date to days and CivilFromDays maps days back
 * to a date. The SYSTEMTIME second conversions and field checks are built on these two. FloorDiv
 * makes dates before 1970 round toward earlier days rather than toward zero.
 */
#include "platform/text/CivilTime.h"

namespace platform {
namespace {

// Floor division for the era arithmetic of the day counts.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    // C++ division truncates toward zero. This steps the quotient down by one when there is a
    // remainder and the signs differ, so FloorDiv(-1, 7) is -1 rather than 0.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month must be 1 to 12, since it indexes the table directly.
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

// Counts in 400-year eras starting on 1 March, so that the leap day ends each era's year.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // January and February count as the last months of the previous year.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    // Days since 1 March. For example, 1 March gives (0+2)/5 = 0, and 1 April gives (153+2)/5 =
    // 31.
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Tracing 1970-01-01: y 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080. That gives
    // 584388 + 135080 = 719468, so the subtraction yields 0.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(std::int64_t days) {
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = FloorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    // Removes the era's leap days to get a year of era from 0 to 399. The terms at 1460, 36524 and
    // 146096 days account for every fourth year, each century, and the era's last day.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date{};
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // monthIndex 0 is March, so indexes 10 and 11 become January and February.
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the following calendar year.
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    // 1970-01-01 was a Thursday.
    date.dayOfWeek = static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
    return date;
}

bool IsValidDate(int year, int month, int day, int minYear, int maxYear) {
    return year >= minYear && year <= maxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidDate(const SYSTEMTIME& time, int minYear, int maxYear) {
    return IsValidDate(time.wYear, time.wMonth, time.wDay, minYear, maxYear);
}

bool IsValidTimeOfDay(const SYSTEMTIME& time) {
    return time.wHour < 24 && time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

std::int64_t SecondsFromSystemTime(const SYSTEMTIME& time) {
    // The day count is int64, so the whole sum is computed in int64.
    return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * kSecondsPerDay + time.wHour * 3600 +
           time.wMinute * 60 + time.wSecond;
}

bool SystemTimeFromSeconds(std::int64_t seconds, WORD milliseconds, int minYear, int maxYear,
                           SYSTEMTIME& time) {
    // Floor division keeps secondOfDay within 0 to 86399 for negative input: -1 gives day -1 and
    // second 86399.
    const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);
    // Checked before any field is written, so `time` is left unchanged when this returns false.
    if (date.year < minYear || date.year > maxYear) {
        return false;
    }
    time.wYear = static_cast<WORD>(date.year);
    time.wMonth = static_cast<WORD>(date.month);
    time.wDayOfWeek = static_cast<WORD>(date.dayOfWeek);
    time.wDay = static_cast<WORD>(date.day);
    time.wHour = static_cast<WORD>(secondOfDay / 3600);
    time.wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    time.wSecond = static_cast<WORD>(secondOfDay % 60);
    time.wMilliseconds = milliseconds;
    return true;
}

}  // namespace platform
