#pragma once
// The user's locale, from a small table of the locales users have. The locale is chosen
// from LC_ALL, then LC_TIME, then LANG ("de_DE.UTF-8" selects de-DE); an unset, "C", "POSIX"
// or unknown locale is en-US, the platform's default.

#include <string>

#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

namespace platform {

struct LocaleInfo {
    const char* name;           // "en-GB"
    LCID lcid;                  // 2057
    const char16_t* shortDate;  // picture of the short date, e.g. u"dd/MM/yyyy"
    const char16_t* shortTime;  // picture of the time without seconds, e.g. u"HH:mm"
    const char16_t* currency;   // currency symbol
};

// The locale of the process's environment, looked up on every call.
const LocaleInfo& UserLocale();
// The table entry of `name` ("en-GB", "en_GB", "en_GB.UTF-8"), or null.
const LocaleInfo* FindLocale(const std::string& name);

// Formats `time` with a picture: d dd M MM yy yyyy h hh H HH m mm s ss t tt, text in single
// quotes literal. False when the date or time is not valid.
bool FormatPicture(const SYSTEMTIME& time, const char16_t* picture, std::u16string& out);

}  // namespace platform
