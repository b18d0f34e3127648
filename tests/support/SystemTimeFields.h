#pragma once
// A SYSTEMTIME's fields as a tuple, so that a failed comparison prints each of them.

#include <tuple>

#include "platform/text/SystemTime.h"

namespace testsupport {

inline auto SystemTimeFields(const SYSTEMTIME& t) {
    return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wMilliseconds, t.wDayOfWeek);
}

}  // namespace testsupport
