#pragma once
// The user's locale and the locales that locale ids name, from ICU's locale data. The user's
// locale is chosen from LC_ALL, then LC_TIME, then LANG ("de_DE.UTF-8" selects de-DE); an
// unset, "C", "POSIX" or unknown locale is en-US, the platform's default. Locale ids (LCID)
// map to names and back through ICU's LCID mapping. Each locale's entry is made on first use
// and kept for the process.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/text/SystemTime.h"

namespace platform {

struct LocaleInfo {
    std::string name;           // "en-GB"
    LCID lcid = 0;              // 2057; LOCALE_CUSTOM_UNSPECIFIED when the locale has none
    std::u16string shortDate;   // picture of the short date with a four-digit year, "dd/MM/yyyy"
    std::u16string shortTime;   // picture of the time without seconds, e.g. u"HH:mm"
    std::u16string currency;    // currency symbol
    char16_t decimal = u'.';    // decimal separator of numbers
    char16_t thousands = u',';  // digit-group separator of numbers
};

// The locale of the process's environment, looked up on every call.
const LocaleInfo& UserLocale();
// The entry of `name` ("en-GB", "en_GB", "en_GB.UTF-8", "de"), or null when ICU has no data
// for that language in that region.
const LocaleInfo* FindLocale(const std::string& name);
// The entry of a locale id: a locale that ICU maps the id to, LOCALE_USER_DEFAULT (the user's
// locale) or LOCALE_INVARIANT ("." and "," with the general currency sign); null for any
// other id.
const LocaleInfo* FindLocale(LCID lcid);

// Formats `time` with a picture: d dd M MM yy yyyy h hh H HH m mm s ss t tt, text in single
// quotes literal. False when the date or time is not valid.
bool FormatPicture(const SYSTEMTIME& time, std::u16string_view picture, std::u16string& out);
// The position of the first field of `picture` written with one of `letters`, outside quoted
// text; npos when there is none.
std::size_t FindPictureField(std::u16string_view picture, std::u16string_view letters);

}  // namespace platform

using LCTYPE = DWORD;

constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_CUSTOM_UNSPECIFIED = 0x1000;
constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;

// The id of the user's locale.
LCID GetUserDefaultLCID();
// The calling thread's locale: the user's locale until the thread sets another. Nothing of the
// platform formats by it; registration switches it for its run, as callers expect.
LCID GetThreadLocale();
// Sets the calling thread's locale; always TRUE (any id is kept as given).
BOOL SetThreadLocale(LCID lcid);
// Copies the text of `type` of locale `lcid` with its terminating NUL into `buffer` and
// returns the number of characters copied; with `size` 0 returns the number needed. 0 on
// failure, with the last error ERROR_INVALID_PARAMETER (unknown locale or null buffer),
// ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_FLAGS (a type other than LOCALE_SCURRENCY).
int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buffer, int size);
