/*
 * NumberReader walks the text once with a TextCursor. It collects significant digits into a
 * DecimalNumber and counts each fraction digit as one step down of the exponent, so in en-US
 * "1,234.50" becomes digits "123450" with exponent -2. The converters then turn that exact decimal
 * into a double through from_chars, or into a 64-bit count of ten-thousandths by accumulating
 * digit by digit with overflow checks and rounding halves to even.
 */
#include "platform/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/text/TextCursor.h"

namespace platform {
namespace {

constexpr std::int64_t kExponentLimit = 1'000'000;

bool IsDigit(char16_t c) {
    return TextCursor::IsDigit(c);
}

bool IsSpaceLike(char16_t c) {
    return c == u' ' || c == u'\u00a0' || c == u'\u202f';
}

bool IsGroupSeparator(char16_t c, const LocaleInfo& locale) {
    return c == locale.thousands || (IsSpaceLike(locale.thousands) && IsSpaceLike(c));
}

// Reads the text from left to right.
class NumberReader {
public:
    NumberReader(std::u16string_view text, const LocaleInfo& locale)
        : cursor_(text), locale_(locale) {}

    HRESULT Read(DecimalNumber& number) {
        cursor_.SkipBlanks();
        number.negative = cursor_.Accept(u'-');
        if (!number.negative) {
            cursor_.Accept(u'+');
        }
        ReadIntegerPart(number);
        if (cursor_.Accept(locale_.decimal)) {
            ReadFraction(number);
        }
        // Text with no digit in either part, such as "-" or ".", is rejected before any exponent
        // is read.
        if (!sawDigit_ || !ReadExponent(number)) {
            return DISP_E_TYPEMISMATCH;
        }
        cursor_.SkipBlanks();
        return cursor_.AtEnd() ? S_OK : DISP_E_TYPEMISMATCH;
    }

private:
    void AddDigit(DecimalNumber& number, char16_t c) {
        sawDigit_ = true;
        // Leading zeros are dropped, yet every fraction digit still lowers the exponent, so "0.05"
        // becomes digits "5" with exponent -2.
        if (c != u'0' || !number.digits.empty()) {
            number.digits += static_cast<char>(c);
        }
    }

    void ReadIntegerPart(DecimalNumber& number) {
        while (!cursor_.AtEnd()) {
            const char16_t c = cursor_.Peek();
            if (IsDigit(c)) {
                AddDigit(number, c);
            } else if (!sawDigit_ || !IsGroupSeparator(c, locale_)) {
                return;
            }
            cursor_.Advance();
        }
    }

    void ReadFraction(DecimalNumber& number) {
        while (IsDigit(cursor_.Peek())) {
            AddDigit(number, cursor_.Peek());
            --number.exponent;
            cursor_.Advance();
        }
    }

    // False for an exponent marker without digits.
    bool ReadExponent(DecimalNumber& number) {
        if (!cursor_.Accept(u'e') && !cursor_.Accept(u'E')) {
            return true;
        }
        const bool negative = cursor_.Accept(u'-');
        if (!negative) {
            cursor_.Accept(u'+');
        }
        if (!IsDigit(cursor_.Peek())) {
            return false;
        }
        std::int64_t exponent = 0;
        while (IsDigit(cursor_.Peek())) {
            // Accumulation saturates at kExponentLimit, so "1e99999999" gives exponent 1,000,000
            // instead of overflowing.
            exponent =
                std::min<std::int64_t>(exponent * 10 + (cursor_.Peek() - u'0'), kExponentLimit);
            cursor_.Advance();
        }
        number.exponent += negative ? -exponent : exponent;
        return true;
    }

    TextCursor cursor_;
    const LocaleInfo& locale_;
    bool sawDigit_ = false;
};

}  // namespace

HRESULT ParseNumberText(std::u16string_view text, const LocaleInfo& locale, DecimalNumber& number) {
    number = DecimalNumber{};
    return NumberReader(text, locale).Read(number);
}

HRESULT DecimalToDouble(const DecimalNumber& number, double& value) {
    if (number.digits.empty()) {
        value = 0.0;
        return S_OK;
    }
    // The decimal is handed to from_chars as written, for example digits "15" with exponent -1 as
    // "15e-1", so the double comes from a single rounding step.
    const std::string text = number.digits + "e" + std::to_string(number.exponent);
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range is told apart by magnitude: with digits.size() + exponent <= 0 the value is
        // below 1 ("1e-400" gives 1 - 400), so it becomes 0; otherwise it is too large.
        const bool tooSmall =
            static_cast<std::int64_t>(number.digits.size()) + number.exponent <= 0;
        if (!tooSmall) {
            return DISP_E_OVERFLOW;
        }
        parsed = 0.0;
    } else if (result.ec != std::errc{}) {
        return DISP_E_TYPEMISMATCH;
    }
    value = number.negative ? -parsed : parsed;
    return S_OK;
}

HRESULT DecimalToTenThousandths(const DecimalNumber& number, std::int64_t& value) {
    if (number.digits.empty()) {
        value = 0;
        return S_OK;
    }
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) +
        (number.negative ? 1 : 0);
    const auto size = static_cast<std::int64_t>(number.digits.size());
    // Digits left of the point once the value is counted in ten-thousandths.
    const std::int64_t whole = size + number.exponent + 4;
    // For 1.2 (digits "12", exponent -1), whole = 2 - 1 + 4 = 5, and the loop reads 1, 2, 0, 0, 0
    // as 12000. More than 20 digits can never fit in 64 bits.
    if (whole > 20) {
        return DISP_E_OVERFLOW;
    }
    std::uint64_t amount = 0;
    for (std::int64_t k = 0; k < whole; ++k) {
        const unsigned digit = k < size ? static_cast<unsigned>(number.digits[k] - '0') : 0;
        // This test keeps amount * 10 + digit within limit before it is computed, so the unsigned
        // value never wraps.
        if (amount > (limit - digit) / 10) {
            return DISP_E_OVERFLOW;
        }
        amount = amount * 10 + digit;
    }
    // The first digit past the ten-thousandths place decides the rounding. When whole is negative,
    // every digit lies further right and the result stays 0.
    if (whole >= 0 && whole < size) {
        const char first = number.digits[whole];
        const bool restNonZero =
            number.digits.find_first_not_of('0', whole + 1) != std::string::npos;
        // Halves go to even: 0.00025 (whole 1) gives amount 2 and then a lone 5, so it stays 2,
        // while 0.00035 rounds up to 4.
        const bool up = first > '5' || (first == '5' && (restNonZero || amount % 2 == 1));
        if (up && amount == limit) {
            return DISP_E_OVERFLOW;
        }
        amount += up ? 1 : 0;
    }
    value =
        number.negative ? static_cast<std::int64_t>(0 - amount) : static_cast<std::int64_t>(amount);
    return S_OK;
}

}  // namespace platform
