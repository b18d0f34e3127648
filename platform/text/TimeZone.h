#pragma once
// UTC and local time of the process's time zone: the TZ environment variable (read again at
// every call) over the system's time-zone database.
//
// Both calls take the FILETIME range of dates (years 1601 to 30827) with valid fields, keep
// the milliseconds and fill the weekday. They fail (FALSE, last error ERROR_INVALID_PARAMETER)
// for a null time, an invalid one, or a result outside that range. A zone other than the
// current one (a non-null `zone`) is not supported (FALSE, ERROR_NOT_SUPPORTED).

#include "platform/WinTypes.h"
#include "platform/text/SystemTime.h"

struct TIME_ZONE_INFORMATION;

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                     SYSTEMTIME* local);
// A local time that the clock passes twice (when daylight time ends) or skips (when it
// begins) is read as daylight time.
BOOL TzSpecificLocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local,
                                     SYSTEMTIME* utc);
