#pragma once
// A broken-down date and time as the platform's calls take it, and FILETIME, a count of
// 100-nanosecond intervals since 1601-01-01 UTC in two 32-bit halves.

#include "platform/FileTime.h"
#include "platform/WinTypes.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

