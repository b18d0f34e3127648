#pragma once
// The OLE date of a calendar time, for tests that write dates the way the host does.

#include <gtest/gtest.h>

#include "platform/text/OleDate.h"

namespace testsupport {

inline DATE DateOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0,
                   WORD second = 0) {
    const SYSTEMTIME time{year, month, 0, day, hour, minute, second, 0};
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

}  // namespace testsupport
