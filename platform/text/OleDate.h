#pragma once
// OLE Automation dates (DATE): days since 1899-12-30 00:00, the fraction the time of day.
// A negative date counts its days back from 1899-12-30 while its fraction still runs forward
// through that day: -1.25 is 1899-12-29 06:00, and -0.5 is the same moment as 0.5. Dates
// cover the years 100 to 9999.

#include "platform/WinTypes.h"
#include "platform/text/SystemTime.h"

// Splits `date` into its calendar fields, rounded to the nearest second (milliseconds 0,
// weekday filled). FALSE for a date outside the years 100 to 9999 (also after rounding),
// not a number, or a null `time`.
INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);
// Joins the calendar fields into a DATE; milliseconds and weekday are not read. FALSE for a
// year outside 100 to 9999, a field out of its range, or a null pointer.
INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);

namespace platform {

// The years a DATE covers.
constexpr int kMinDateYear = 100;
constexpr int kMaxDateYear = 9999;
// The lowest and highest day numbers of a DATE (0100-01-01 and 9999-12-31).
constexpr double kMinDateDay = -657434.0;
constexpr double kMaxDateDay = 2958465.0;

// A DATE from calendar fields already checked; the sign rule of negative dates applied.
DATE DateFromParts(int year, int month, int day, int secondOfDay);

}  // namespace platform
