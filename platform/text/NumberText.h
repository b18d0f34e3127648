#pragma once
// Numbers written in a locale: optional white space, a sign, digits with the locale's
// digit-group separators anywhere after the first digit, the locale's decimal separator,
// digits, an exponent ("e" or "E", a sign, digits), white space. Where the group separator
// is a no-break space, a space or the other no-break space serves as well.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/text/Locale.h"

namespace platform {

// The value digits × 10^exponent with its sign; digits has no leading zeros (empty for 0).
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    std::int64_t exponent = 0;
};

// DISP_E_TYPEMISMATCH when `text` is not a number of `locale`.
HRESULT ParseNumberText(std::u16string_view text, const LocaleInfo& locale, DecimalNumber& number);
// The nearest double; DISP_E_OVERFLOW beyond its range (a value too small for it gives 0).
HRESULT DecimalToDouble(const DecimalNumber& number, double& value);
// The value in ten-thousandths, halves rounded to even; DISP_E_OVERFLOW beyond 64 bits.
HRESULT DecimalToTenThousandths(const DecimalNumber& number, std::int64_t& value);

}  // namespace platform
