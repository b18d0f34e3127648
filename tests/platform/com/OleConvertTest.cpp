/*
 * Checks the text and variant conversions. VarR8FromStr and VarCyFromStr parse numbers with the
 * separators of the given LCID. VariantChangeType moves values between text, numbers, currency and
 * DATE, reading text with the locale set in LC_ALL. Each failure code leaves the output as it was.
 * DateOf builds expected DATE values with SystemTimeToVariantTime, and Narrow prepares texts for
 * failure messages.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "platform/com/OleConvert.h"
#include "platform/text/OleDate.h"

namespace {

DATE DateOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
    // SYSTEMTIME fields run year, month, day of week, day, hour, minute, second, milliseconds; the
    // day of week is left 0.
    const SYSTEMTIME time{year, month, 0, day, hour, minute, second, 0};
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

std::string Narrow(const char16_t* text) {
    // Each char16_t code unit is converted to char, so only ASCII prints faithfully; the result
    // feeds only failure messages.
    return std::string(text, text + std::char_traits<char16_t>::length(text));
}

}  // namespace

TEST(OleConvert, NumbersFollowTheLocaleSeparators) {
    const struct {
        LCID lcid;
        const char16_t* text;
        double expected;
    } cases[] = {
        {1033, u"12.5", 12.5},
        {1033, u"1,234.5", 1234.5},
        {2057, u"  -3.25  ", -3.25},
        {2057, u"+7", 7.0},
        {1033, u"1e3", 1000.0},
        {1033, u"1.5E-2", 0.015},
        {1033, u"0.000", 0.0},
        {1031, u"12,5", 12.5},
        {1031, u"1.234,5", 1234.5},
        {1036, u"1\u202f234,5", 1234.5},
        {1036, u"1\u00a0234,5", 1234.5},
        {1036, u"1 234,5", 1234.5},
        {LOCALE_INVARIANT, u"12.5", 12.5},
        // Group separators are taken wherever they stand, as the platform does: a number
        // written for another locale silently changes its value.
        {1033, u"12,5", 125.0},
        {1031, u"12.5", 125.0},
        {1033, u"1e-400", 0.0},
    };
    for (const auto& c : cases) {
        // value starts at -1, so a case expecting 0.0 proves the output was written. 1e-400 is
        // such a case: it underflows and is accepted as zero.
        double value = -1.0;
        EXPECT_EQ(VarR8FromStr(c.text, c.lcid, 0, &value), S_OK) << Narrow(c.text) << " " << c.lcid;
        EXPECT_EQ(value, c.expected) << Narrow(c.text) << " " << c.lcid;
    }
}

TEST(OleConvert, NumberFailures) {
    const struct {
        LCID lcid;
        const char16_t* text;
        HRESULT expected;
    } cases[] = {
        {1033, u"", DISP_E_TYPEMISMATCH},
        {1033, u"   ", DISP_E_TYPEMISMATCH},
        {1033, u"abc", DISP_E_TYPEMISMATCH},
        {1033, u"12.5%", DISP_E_TYPEMISMATCH},
        {1033, u"\u00a312.50", DISP_E_TYPEMISMATCH},
        {1033, u",5", DISP_E_TYPEMISMATCH},
        {1033, u"1e", DISP_E_TYPEMISMATCH},
        {1033, u"1.2.3", DISP_E_TYPEMISMATCH},
        {1031, u"12,5,1", DISP_E_TYPEMISMATCH},
        {1033, u"- 5", DISP_E_TYPEMISMATCH},
        {1033, u"1e400", DISP_E_OVERFLOW},
        {9999, u"1", E_INVALIDARG},
    };
    // An unknown LCID such as 9999 gives E_INVALIDARG and 1e400 gives DISP_E_OVERFLOW. All other
    // bad text gives DISP_E_TYPEMISMATCH, including a separator with no digit before it or
    // repeated decimal separators.
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(VarR8FromStr(c.text, c.lcid, 0, &value), c.expected) << Narrow(c.text);
        // No failure writes the output, so value is still -1.
        EXPECT_EQ(value, -1.0) << Narrow(c.text);
    }
    double value = 0;
    EXPECT_EQ(VarR8FromStr(nullptr, 1033, 0, &value), E_INVALIDARG);
    EXPECT_EQ(VarR8FromStr(u"1", 1033, 0, nullptr), E_INVALIDARG);
}

TEST(OleConvert, UserDefaultLocaleFollowsTheEnvironment) {
    double value = 0;
    // LOCALE_USER_DEFAULT is resolved from LC_ALL at the call. The same call reads comma-decimal
    // text after the first setenv and point-decimal text after the second.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ASSERT_EQ(VarR8FromStr(u"1.234,5", LOCALE_USER_DEFAULT, 0, &value), S_OK);
    EXPECT_EQ(value, 1234.5);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    ASSERT_EQ(VarR8FromStr(u"1,234.5", LOCALE_USER_DEFAULT, 0, &value), S_OK);
    EXPECT_EQ(value, 1234.5);
}

TEST(OleConvert, CurrencyIsExactInTenThousandths) {
    const struct {
        LCID lcid;
        const char16_t* text;
        long long expected;
    } cases[] = {
        {2057, u"12.5", 125000},
        {2057, u"1,234.5678", 12345678},
        {1031, u"1.234,56", 12345600},
        {2057, u"0.00005", 0},
        {2057, u"0.00015", 2},
        {2057, u"0.000151", 2},
        {2057, u"-0.00025", -2},
        {2057, u"0.00025001", 3},
        {2057, u"922337203685477.5807", std::numeric_limits<long long>::max()},
        {2057, u"-922337203685477.5808", std::numeric_limits<long long>::min()},
        {2057, u"1.5e3", 15000000},
        {2057, u"0e99999", 0},
    };
    // CY holds the value times 10000 in int64, and halves of the last unit round to even. 0.00005
    // is 0.5 units and gives 0; 0.00015 is 1.5 and gives 2; -0.00025 is -2.5 and gives -2;
    // 0.00025001 lies above half and gives 3.
    for (const auto& c : cases) {
        CY value{};
        EXPECT_EQ(VarCyFromStr(c.text, c.lcid, 0, &value), S_OK) << Narrow(c.text);
        EXPECT_EQ(value.int64, c.expected) << Narrow(c.text);
    }
    // 922337203685477.5808 is one past the int64 maximum. ...58075 is 9223372036854775807.5 units,
    // which rounds to even at ...808 and overflows. 1e15 is 1e19 units. On overflow value keeps
    // its 42.
    for (const char16_t* text : {u"922337203685477.5808", u"922337203685477.58075", u"1e15",
                                 u"-922337203685477.58086", u"1e99999"}) {
        CY value{};
        value.int64 = 42;
        EXPECT_EQ(VarCyFromStr(text, 2057, 0, &value), DISP_E_OVERFLOW) << Narrow(text);
        EXPECT_EQ(value.int64, 42);
    }
    CY value{};
    // A currency symbol is refused by currency parsing too.
    EXPECT_EQ(VarCyFromStr(u"\u00a312.50", 2057, 0, &value), DISP_E_TYPEMISMATCH);
}

TEST(OleConvert, TextToDateInTheForms) {
    // The day before DATE zero is -1, and a negative DATE adds its time fraction away from zero,
    // so 06:00 on that day gives -1.25. A time alone lands on 1899-12-30, the day of DATE zero.
    const struct {
        const char* locale;
        const char16_t* text;
        DATE expected;
    } cases[] = {
        {"en_GB.UTF-8", u"2024-03-05 09:07:03", DateOf(2024, 3, 5, 9, 7, 3)},
        {"en_US.UTF-8", u"2024-03-05 09:07:03", DateOf(2024, 3, 5, 9, 7, 3)},
        {"en_GB.UTF-8", u" 2024-03-05  09:07:03  ", DateOf(2024, 3, 5, 9, 7, 3)},
        {"en_GB.UTF-8", u"2024-03-05", DateOf(2024, 3, 5)},
        {"en_GB.UTF-8", u"1601-01-01 00:00:00", DateOf(1601, 1, 1)},
        {"en_GB.UTF-8", u"1899-12-29 06:00:00", -1.25},
        {"en_GB.UTF-8", u"05/03/2024 09:07", DateOf(2024, 3, 5, 9, 7)},
        {"en_GB.UTF-8", u"5/3/24", DateOf(2024, 3, 5)},
        {"en_GB.UTF-8", u"5/3/30", DateOf(1930, 3, 5)},
        {"en_US.UTF-8", u"3/5/2024 9:07 AM", DateOf(2024, 3, 5, 9, 7)},
        {"en_US.UTF-8", u"3/5/2024 9:07 pm", DateOf(2024, 3, 5, 21, 7)},
        {"en_US.UTF-8", u"3/5/2024 12:07 AM", DateOf(2024, 3, 5, 0, 7)},
        {"en_US.UTF-8", u"3/5/2024 12:07 PM", DateOf(2024, 3, 5, 12, 7)},
        {"de_DE.UTF-8", u"05.03.2024 09:07:03", DateOf(2024, 3, 5, 9, 7, 3)},
        {"fr_FR.UTF-8", u"05/03/2024 09:07", DateOf(2024, 3, 5, 9, 7)},
        {"en_GB.UTF-8", u"09:07:03", DateOf(1899, 12, 30, 9, 7, 3)},
    };
    // Each case sets LC_ALL first, because slash and dot forms are read in that locale's day and
    // month order; ISO text reads the same under each locale shown. Two-digit years split: 5/3/24
    // gives 2024 but 5/3/30 gives 1930.
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        _variant_t value(c.text);
        // Converting in place: the same variant is source and destination.
        ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_DATE), S_OK) << Narrow(c.text);
        EXPECT_EQ(value.vt, VT_DATE);
        EXPECT_EQ(value.date, c.expected) << Narrow(c.text) << " " << c.locale;
    }
}

TEST(OleConvert, TextThatIsNoDate) {
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    for (const char16_t* text :
         {u"", u"  ", u"hello", u"2024-03-05T09:07:03Z", u"2024-02-30", u"2024-13-01",
          u"0099-12-31", u"10000-01-01", u"2024-03-05 25:00", u"2024-03-05 09:60",
          u"2024-03-05 09:07:60", u"2024-03-05 13:00 PM", u"2024-03-05 09", u"2024-03",
          u"2024-03-05 09:07:03.5", u"123456-01-01"}) {
        _variant_t value(text);
        EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_DATE), DISP_E_TYPEMISMATCH)
            << Narrow(text);
        // A failed in-place conversion leaves the text variant untouched. The failing texts
        // include ISO text with T and Z, impossible days and months, years 0099 and 10000,
        // out-of-range hours, minutes and seconds, PM after 13, fractional seconds and incomplete
        // forms.
        EXPECT_EQ(value.vt, VT_BSTR) << Narrow(text);
    }
    VARIANT nullText;
    VariantInit(&nullText);
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    VARIANT out;
    VariantInit(&out);
    // A null BSTR source fails like empty text.
    EXPECT_EQ(VariantChangeType(&out, &nullText, 0, VT_DATE), DISP_E_TYPEMISMATCH);
}

TEST(OleConvert, ChangesBetweenNumbersAndDates) {
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    // DATE and R8 share the same day-number value, so 45356.5 passes both ways unchanged.
    _variant_t date(45356.5, VT_DATE);
    _variant_t number;
    ASSERT_EQ(VariantChangeType(&number, &date, 0, VT_R8), S_OK);
    EXPECT_EQ(number.vt, VT_R8);
    EXPECT_EQ(number.dblVal, 45356.5);
    _variant_t back;
    ASSERT_EQ(VariantChangeType(&back, &number, 0, VT_DATE), S_OK);
    EXPECT_EQ(back.vt, VT_DATE);
    EXPECT_EQ(back.date, 45356.5);

    _variant_t copy;
    ASSERT_EQ(VariantChangeType(&copy, &date, 0, VT_DATE), S_OK);
    EXPECT_EQ(copy.date, 45356.5);

    const _variant_t sources[] = {_variant_t(LONG{3}), _variant_t(true), _variant_t()};
    // VARIANT_TRUE is -1, so true becomes DATE -1.0; an empty variant becomes 0.
    const DATE expected[] = {3.0, -1.0, 0.0};
    for (std::size_t i = 0; i < std::size(sources); ++i) {
        _variant_t out;
        ASSERT_EQ(VariantChangeType(&out, &sources[i], 0, VT_DATE), S_OK) << i;
        EXPECT_EQ(out.date, expected[i]) << i;
    }
    CY money{};
    // 25000 ten-thousandths is 2.5.
    money.int64 = 25000;
    _variant_t currency(money);
    _variant_t out;
    ASSERT_EQ(VariantChangeType(&out, &currency, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 2.5);

    // The comma is read as a group separator under the LC_ALL set at the start of this test.
    _variant_t text(u"1,234.5");
    ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, 1234.5);
}

TEST(OleConvert, ChangeFailuresLeaveTheDestination) {
    _variant_t destination(LONG{9});
    const _variant_t tooLate(2958466.0);
    // Values outside the DATE range and NaN give DISP_E_OVERFLOW; VT_NULL and DATE to VT_I4 give
    // DISP_E_TYPEMISMATCH.
    EXPECT_EQ(VariantChangeType(&destination, &tooLate, 0, VT_DATE), DISP_E_OVERFLOW);
    const _variant_t tooEarly(-657435.0);
    EXPECT_EQ(VariantChangeType(&destination, &tooEarly, 0, VT_DATE), DISP_E_OVERFLOW);
    const _variant_t notANumber(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(VariantChangeType(&destination, &notANumber, 0, VT_DATE), DISP_E_OVERFLOW);
    VARIANT nullValue;
    VariantInit(&nullValue);
    nullValue.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&destination, &nullValue, 0, VT_DATE), DISP_E_TYPEMISMATCH);
    const _variant_t date(1.0, VT_DATE);
    EXPECT_EQ(VariantChangeType(&destination, &date, 0, VT_I4), DISP_E_TYPEMISMATCH);
    // None of the failed conversions touched destination, which still holds LONG 9.
    EXPECT_EQ(destination.vt, VT_I4);
    EXPECT_EQ(destination.lVal, 9);
    EXPECT_EQ(VariantChangeType(nullptr, &date, 0, VT_DATE), E_INVALIDARG);
    EXPECT_EQ(VariantChangeType(&destination, nullptr, 0, VT_DATE), E_INVALIDARG);
}
