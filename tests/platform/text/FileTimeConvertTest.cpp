/*
 * Tests FileTimeToSystemTime. The Ticks helper splits a 64-bit count of 100 ns ticks since 1601
 * into the FILETIME's low and high words. The cases check calendar fields from the first tick up
 * to the largest signed value, and that values with the top bit set are refused.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/LastError.h"
#include "platform/text/FileTimeConvert.h"
#include "tests/support/SystemTimeFields.h"

namespace {

using testsupport::SystemTimeFields;

FILETIME Ticks(unsigned long long ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

TEST(FileTimeConvert, SplitsTicksSince1601) {
    // 116444736000000000 ticks is 1970-01-01. The extra 1234567 ticks are 0.1234567 s, which
    // truncates to 123 ms. Day of week 4 is Thursday.
    const struct {
        unsigned long long ticks;
        SYSTEMTIME expected;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull + 1'234'567, {1970, 1, 4, 1, 0, 0, 0, 123}},
        {133541032230000000ull, {2024, 3, 2, 5, 9, 7, 3, 0}},
        {0x7FFFFFFFFFFFFFFFull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    for (const auto& c : cases) {
        const FILETIME time = Ticks(c.ticks);
        SYSTEMTIME out{};
        ASSERT_TRUE(FileTimeToSystemTime(&time, &out)) << c.ticks;
        EXPECT_EQ(SystemTimeFields(out), SystemTimeFields(c.expected)) << c.ticks;
    }
}

TEST(FileTimeConvert, RejectsTheUpperHalf) {
    const FILETIME time = Ticks(0x8000000000000000ull);
    SYSTEMTIME out{};
    SetLastError(0);
    // A count with the top bit set is refused with ERROR_INVALID_PARAMETER, as is a null input
    // pointer.
    EXPECT_FALSE(FileTimeToSystemTime(&time, &out));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &out));
}
