#pragma once
// What ICU knows of a locale, in the forms the locale entries need. Names are ICU's ("en_GB").

#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/text/Locale.h"

namespace platform {

// The ICU name of a locale written "en-GB", "en_GB", "en_GB.UTF-8" or "en_GB@euro"; empty
// when ICU has no data for that language in that region ("zh_CN" is ICU's "zh_Hans_CN").
std::string IcuLocaleName(std::string_view name);
// The ICU name of a locale id; empty when ICU maps it to no locale that it has data for.
std::string IcuLocaleNameOf(LCID lcid);
// The entry of the ICU locale `icuName`: its id, its short date and time pictures (as ICU's
// pattern generator makes them for the Gregorian calendar), its separators and currency.
LocaleInfo MakeLocaleInfo(const std::string& icuName);
// The picture of an ICU date pattern: fields the picture knows, in the forms it knows (a year
// always with four digits, names of months as numbers, a day period as AM or PM); eras and
// week days dropped; literal letters quoted; the narrow no-break space ICU puts before a day
// period written as a plain space, as the platform writes it.
std::u16string PictureOfPattern(std::u16string_view pattern);

}  // namespace platform
