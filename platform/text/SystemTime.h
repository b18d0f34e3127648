#pragma once
// A broken-down date and time as the platform's calls take it (FILETIME is in FileTime.h).

#include "platform/WinTypes.h"
#include "platform/text/FileTime.h"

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
