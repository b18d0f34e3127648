/*
 * Checks the conversion between DATE values, counted in days from 1899-12-30 with the fraction as
 * the time of day, and SYSTEMTIME fields in both directions. Splitting is tried on exact, negative
 * and rounding cases and on out-of-range input, and joining on field validation. A round trip over
 * every second of four days plus a spread of years shows both directions agree exactly. Each
 * failing call must leave its output untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "platform/text/OleDate.h"
#include "tests/support/SystemTimeFields.h"

namespace {

using testsupport::SystemTimeFields;

// Leaves wDayOfWeek and wMilliseconds zero; tests that check the weekday set it afterwards.
SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, 0};
}

}  // namespace

TEST(OleDate, SplitsDatesIncludingTheNegativeSignRule) {
    const struct {
        DATE date;
        SYSTEMTIME expected;
        WORD dayOfWeek;
    } cases[] = {
        {0.0, Time(1899, 12, 30), 6},
        {2.5, Time(1900, 1, 1, 12), 1},
        {25569.0, Time(1970, 1, 1), 4},
        {45356.379895833335, Time(2024, 3, 5, 9, 7, 3), 2},
        {-1.25, Time(1899, 12, 29, 6), 5},
        {-0.5, Time(1899, 12, 30, 12), 6},
        {-657434.0, Time(100, 1, 1), 5},
        {2958465.0 + 86399.0 / 86400.0, Time(9999, 12, 31, 23, 59, 59), 5},
        // Halves of a second round to the nearest second.
        {0.5 + 0.4 / 86400.0, Time(1899, 12, 30, 12), 6},
        {0.5 + 0.6 / 86400.0, Time(1899, 12, 30, 12, 0, 1), 6},
        {1.0 - 0.2 / 86400.0, Time(1899, 12, 31), 0},
        {-1.0 - 86399.7 / 86400.0, Time(1899, 12, 30), 6},
    };
    for (const auto& c : cases) {
        SYSTEMTIME time{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &time)) << c.date;
        SYSTEMTIME expected = c.expected;
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_EQ(SystemTimeFields(time), SystemTimeFields(expected)) << c.date;
    }
}

// The valid span runs from -657434 (100-01-01) to 2958465 plus its last second (9999-12-31
// 23:59:59); 86399.6 seconds rounds up into 10000-01-01 and is refused.
TEST(OleDate, RejectsDatesOutsideTheYears100To9999) {
    const DATE rejected[] = {-657435.0,
                             -657434.0 - 1e-9 - 1.0,
                             2958466.0,
                             2958465.0 + 86399.6 / 86400.0,
                             1e300,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (const DATE date : rejected) {
        // Prefilled so the test can see that a refused date writes nothing.
        SYSTEMTIME time = Time(2000, 1, 1);
        EXPECT_FALSE(VariantTimeToSystemTime(date, &time)) << date;
        EXPECT_EQ(time.wYear, 2000) << date;
    }
    EXPECT_FALSE(VariantTimeToSystemTime(0.0, nullptr));
}

// A leap day must be accepted, and each field out of its range must be refused without touching
// the output, including 29 February of a common year.
TEST(OleDate, JoinsFieldsAndChecksThem) {
    DATE date = 0;
    SYSTEMTIME time = Time(2024, 3, 5, 9, 7, 3);
    time.wMilliseconds = 999;  // not read
    time.wDayOfWeek = 6;       // not read
    ASSERT_TRUE(SystemTimeToVariantTime(&time, &date));
    EXPECT_EQ(date, 45356.379895833335);
    time = Time(1899, 12, 29, 6);
    ASSERT_TRUE(SystemTimeToVariantTime(&time, &date));
    EXPECT_EQ(date, -1.25);
    time = Time(2024, 2, 29);
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));

    const SYSTEMTIME invalid[] = {
        Time(99, 12, 31),        Time(10000, 1, 1),         Time(2024, 13, 1), Time(2024, 0, 1),
        Time(2023, 2, 29),       Time(2024, 4, 31),         Time(2024, 1, 0),  Time(2024, 1, 1, 24),
        Time(2024, 1, 1, 0, 60), Time(2024, 1, 1, 0, 0, 60)};
    for (const auto& t : invalid) {
        date = 7.0;
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &date)) << t.wYear << "-" << t.wMonth;
        EXPECT_EQ(date, 7.0);
    }
    EXPECT_FALSE(SystemTimeToVariantTime(nullptr, &date));
    EXPECT_FALSE(SystemTimeToVariantTime(&time, nullptr));
}

// Change detection compares dates exactly: every second must come back as it went in.
TEST(OleDate, RoundTripsEverySecondExactly) {
    auto roundTrip = [](const SYSTEMTIME& in) {
        DATE date = 0;
        SYSTEMTIME out{};
        ASSERT_TRUE(SystemTimeToVariantTime(&in, &date));
        ASSERT_TRUE(VariantTimeToSystemTime(date, &out));
        out.wDayOfWeek = 0;
        ASSERT_EQ(SystemTimeFields(out), SystemTimeFields(in))
            << in.wYear << "-" << in.wMonth << "-" << in.wDay;
    };
    // One whole day, second by second, near both ends of the range, before the epoch (1899-12-29
    // gives negative DATEs) and in the present.
    for (const WORD year : {100, 1899, 2024, 9999}) {
        for (int second = 0; second < 86400; ++second) {
            roundTrip(Time(year, year == 1899 ? 12 : 1, year == 9999 ? 31 : 29, second / 3600,
                           second / 60 % 60, second % 60));
        }
    }
    // Every seventh year with fields derived from it; the day stays in 1..28, so every month is
    // valid.
    for (int year = 100; year <= 9999; year += 7) {
        roundTrip(Time(year, year % 12 + 1, year % 28 + 1, year % 24, year % 60, (year * 7) % 60));
    }
}
