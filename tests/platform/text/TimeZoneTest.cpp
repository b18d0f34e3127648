/*
 * Converts between UTC and local SYSTEMTIMEs under the zone named by TZ, with a null zone argument
 * standing for that current zone. London cases sit on both sides of the 2024 daylight-saving
 * changes, a switch to New York shows the zone is read again on each call, and Tokyo cases probe
 * both ends of the FILETIME range and fields out of range.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <tuple>

#include "platform/LastError.h"
#include "platform/text/TimeZone.h"

namespace {

// Sets TZ and makes the C library reread it, so each test starts in a known zone whatever ran
// before.
void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

SYSTEMTIME WallClock(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second = 0,
                     WORD milliseconds = 0) {
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, milliseconds};
}

auto WallClockFields(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wMilliseconds);
}

}  // namespace

// London moves to summer time at 01:00 UTC on 31 March and back at 01:00 UTC on 27 October 2024:
// 00:59:59 UTC stays 00:59:59 local, 01:00 becomes 02:00, and on 27 October 00:30 UTC is 01:30
// summer time while 01:30 UTC is 01:30 winter time. Milliseconds pass through unchanged.
TEST(TimeZone, UtcToLocalAcrossLondonTransitions) {
    UseZone("Europe/London");
    const struct {
        SYSTEMTIME utc;
        SYSTEMTIME local;
    } cases[] = {
        {WallClock(2024, 1, 15, 12, 0), WallClock(2024, 1, 15, 12, 0)},
        {WallClock(2024, 7, 15, 12, 0, 0, 250), WallClock(2024, 7, 15, 13, 0, 0, 250)},
        {WallClock(2024, 3, 31, 0, 59, 59), WallClock(2024, 3, 31, 0, 59, 59)},
        {WallClock(2024, 3, 31, 1, 0), WallClock(2024, 3, 31, 2, 0)},
        {WallClock(2024, 10, 27, 0, 30), WallClock(2024, 10, 27, 1, 30)},
        {WallClock(2024, 10, 27, 1, 30), WallClock(2024, 10, 27, 1, 30)},
        {WallClock(2024, 12, 31, 23, 30), WallClock(2024, 12, 31, 23, 30)},
    };
    for (const auto& c : cases) {
        SYSTEMTIME local{};
        ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local));
        EXPECT_EQ(WallClockFields(local), WallClockFields(c.local))
            << c.utc.wMonth << "-" << c.utc.wDay;
    }
    SYSTEMTIME local{};
    const SYSTEMTIME utc = WallClock(2024, 3, 5, 9, 7, 3);
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    // The output also carries the weekday: 2024-03-05 is a Tuesday, 2.
    EXPECT_EQ(local.wDayOfWeek, 2);
}

// A local time passed twice or skipped is read as daylight time.
TEST(TimeZone, LocalToUtcAcrossLondonTransitions) {
    UseZone("Europe/London");
    // Local 01:30 on 31 March never happens and 01:30 on 27 October happens twice; both are taken
    // as UTC+1, giving 00:30 UTC, while 02:00 on 27 October is already winter time.
    const struct {
        SYSTEMTIME local;
        SYSTEMTIME utc;
    } cases[] = {
        {WallClock(2024, 1, 15, 12, 0), WallClock(2024, 1, 15, 12, 0)},
        {WallClock(2024, 7, 15, 13, 0, 5, 7), WallClock(2024, 7, 15, 12, 0, 5, 7)},
        {WallClock(2024, 3, 31, 0, 59), WallClock(2024, 3, 31, 0, 59)},
        {WallClock(2024, 3, 31, 1, 30), WallClock(2024, 3, 31, 0, 30)},
        {WallClock(2024, 3, 31, 2, 0), WallClock(2024, 3, 31, 1, 0)},
        {WallClock(2024, 10, 27, 0, 59), WallClock(2024, 10, 26, 23, 59)},
        {WallClock(2024, 10, 27, 1, 30), WallClock(2024, 10, 27, 0, 30)},
        {WallClock(2024, 10, 27, 2, 0), WallClock(2024, 10, 27, 2, 0)},
    };
    for (const auto& c : cases) {
        SYSTEMTIME utc{};
        ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &c.local, &utc));
        EXPECT_EQ(WallClockFields(utc), WallClockFields(c.utc))
            << c.local.wMonth << "-" << c.local.wDay << " " << c.local.wHour << ":"
            << c.local.wMinute;
    }
}

TEST(TimeZone, FollowsAChangedTzVariable) {
    UseZone("Europe/London");
    const SYSTEMTIME utc = WallClock(2024, 1, 15, 12, 0);
    SYSTEMTIME local{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(local.wHour, 12);
    // TZ changes here without tzset, so the conversion must pick up the new zone itself: noon UTC
    // in January is 07:00 in New York, and the reverse call brings it back to noon.
    setenv("TZ", "America/New_York", 1);
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
    EXPECT_EQ(local.wHour, 7);
    SYSTEMTIME back{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &back));
    EXPECT_EQ(WallClockFields(back), WallClockFields(utc));
}

TEST(TimeZone, FailsOutsideTheFileTimeRange) {
    UseZone("Asia/Tokyo");
    SYSTEMTIME out{};
    // Tokyo is UTC+9: 30827-12-31 23:00 UTC would be 30828-01-01 locally, past the last year, and
    // local 1601-01-01 03:00 would be 1600-12-31 18:00 UTC, before the first; local noon that day,
    // 03:00 UTC, still fits.
    const SYSTEMTIME last = WallClock(30827, 12, 31, 23, 0);
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &last, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    const SYSTEMTIME first = WallClock(1601, 1, 1, 3, 0);
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &first, &out));
    const SYSTEMTIME early = WallClock(1601, 1, 1, 12, 0);
    EXPECT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &early, &out));

    // Each field out of range fails in both directions, as does a null input or output pointer.
    const SYSTEMTIME invalid[] = {WallClock(1600, 12, 31, 0, 0), WallClock(30828, 1, 1, 0, 0),
                                  WallClock(2024, 2, 30, 0, 0), WallClock(2024, 1, 1, 24, 0),
                                  WallClock(2024, 1, 1, 0, 0, 0, 1000)};
    for (const auto& t : invalid) {
        EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, &t, &out)) << t.wYear;
        EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &t, &out)) << t.wYear;
    }
    EXPECT_FALSE(SystemTimeToTzSpecificLocalTime(nullptr, nullptr, &out));
    EXPECT_FALSE(TzSpecificLocalTimeToSystemTime(nullptr, &early, nullptr));
}
