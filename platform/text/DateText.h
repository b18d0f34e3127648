#pragma once
// Dates and times written as this system writes them and as the user's locale shows them:
//   a date: year-month-day with a four-digit year ("2024-03-05"), or three numbers in the
//           order of the locale's short date ("05/03/2024" in en-GB, "3/5/2024" in en-US,
//           "05.03.2024" in de-DE), each separated by "/", "-" or "."; a year of one or two
//           digits is 1930 to 2029;
//   a time: hours:minutes[:seconds], optionally followed by AM or PM (any case);
// a date, a time, or a date, white space and a time, with white space around and between.
// The date alone is midnight; the time alone is on 1899-12-30.

#include <string_view>

#include "platform/WinTypes.h"
#include "platform/text/Locale.h"

namespace platform {

// DISP_E_TYPEMISMATCH for a text of another form or a date or time that does not exist.
HRESULT ParseDateText(std::u16string_view text, const LocaleInfo& locale, DATE& date);

}  // namespace platform
