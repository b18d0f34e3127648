/*
 * Checks that the clock calls follow real time, and that a FakeClock held in a scope fixes the
 * wall time, turns each Sleep into a recorded step that moves both clocks, and puts the system
 * clock back when it ends.
 */
#include <gtest/gtest.h>

#include "platform/system/Clock.h"
#include "tests/support/FakeClock.h"

namespace {

ULONGLONG FileTimeValue(const FILETIME& time) {
    // The high 32-bit half is shifted up and joined with the low half into one 64-bit count.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST(ClockTest, SystemClockRunsOnRealTime) {
    const ULONGLONG before = GetTickCount64();
    Sleep(20);
    EXPECT_GE(GetTickCount64() - before, 20u);

    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // After 2020-01-01 (132223104000000000) and before 2100.
    EXPECT_GT(FileTimeValue(now), 132223104000000000ULL);
    EXPECT_LT(FileTimeValue(now), 157766976000000000ULL);
}

TEST(ClockTest, FakeClockMovesOnlyWhenAskedAndRestoresTheSystemClock) {
    {
        testsupport::FakeClock clock;
        const ULONGLONG start = GetTickCount64();
        FILETIME before;
        GetSystemTimeAsFileTime(&before);
        EXPECT_EQ(FileTimeValue(before), 133572276000000000ULL);  // 2024-04-10T13:00:00Z

        Sleep(100);
        Sleep(30000);
        clock.Advance(5);
        // Both sleeps plus the advance: 100 + 30000 + 5 = 30105 ms on the tick count.
        EXPECT_EQ(GetTickCount64() - start, 30105u);
        FILETIME after;
        GetSystemTimeAsFileTime(&after);
        // FILETIME counts 100 ns units, 10000 per millisecond, so the same 30105 ms shows as
        // 301050000.
        EXPECT_EQ(FileTimeValue(after) - FileTimeValue(before), 30105u * 10000u);
        EXPECT_EQ(clock.Sleeps(), (std::vector<DWORD>{100, 30000}));
    }
    // A nullptr answer is taken to mean no fake clock is left in place after FakeClock's end.
    EXPECT_EQ(platform::SetClock(nullptr), nullptr) << "the system clock is back";
}

}  // namespace
