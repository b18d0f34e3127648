#pragma once
// Calendar arithmetic shared by the date conversions: proleptic Gregorian days counted from
// 1970-01-01 and the checks of a SYSTEMTIME's fields.

#include <cstdint>

#include "platform/text/SystemTime.h"

namespace platform {

constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days from 1970-01-01 to the given date (negative before it).
std::int64_t DaysFromCivil(int year, int month, int day);

// Year, month and day of `days` after 1970-01-01, and the weekday (0 Sunday).
struct CivilDate {
    std::int64_t year;
    int month;
    int day;
    int dayOfWeek;
};
CivilDate CivilFromDays(std::int64_t days);

// A valid calendar date with a year within [minYear, maxYear]; the weekday is not checked.
bool IsValidDate(int year, int month, int day, int minYear, int maxYear);
bool IsValidDate(const SYSTEMTIME& time, int minYear, int maxYear);
// Hours, minutes, seconds and milliseconds within a day.
bool IsValidTimeOfDay(const SYSTEMTIME& time);

// Seconds from 1970-01-01T00:00:00 to the date and time (milliseconds not counted).
std::int64_t SecondsFromSystemTime(const SYSTEMTIME& time);
// The date and time `seconds` after 1970-01-01T00:00:00, weekday filled; false when the year
// falls outside [minYear, maxYear].
bool SystemTimeFromSeconds(std::int64_t seconds, WORD milliseconds, int minYear, int maxYear,
                           SYSTEMTIME& time);

// The range that FILETIME values and the zone conversions cover.
constexpr int kFileTimeMinYear = 1601;
constexpr int kFileTimeMaxYear = 30827;

}  // namespace platform
