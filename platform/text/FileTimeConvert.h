#pragma once
// FILETIME to calendar fields.

#include "platform/text/FileTime.h"
#include "platform/text/SystemTime.h"

// The calendar fields of `fileTime`, milliseconds truncated, weekday filled. FALSE, with the
// last error ERROR_INVALID_PARAMETER, for a value of 2^63 or more or a null pointer.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);
