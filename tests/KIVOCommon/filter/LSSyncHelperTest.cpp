/*
 * Tests LSSyncHelper's text and time conversions. These cover field-name encoding, parsing ISO UTC
 * text into local display text or a DATE variant, building repository UTC text from SYSTEMTIME and
 * variant parts, receipt-date and DATE formatting, character replacement, and FILETIME addition.
 * Most results depend on the zone and the user locale, so each such test pins both first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "platform/text/CodePage.h"
#include "platform/text/OleDate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OleDates.h"

namespace {

using testsupport::DateOf;

// Pins the zone and the user's locale for one test.
void UseZoneAndLocale(const char* zone, const char* locale) {
    // tzset makes the C library pick up the new TZ at once.
    setenv("TZ", zone, 1);
    tzset();
    setenv("LC_ALL", locale, 1);
}

SYSTEMTIME Time(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second = 0) {
    // The aggregate order is year, month, day of week (left 0), day, hour, minute, second,
    // milliseconds.
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, 0};
}

std::string Narrow(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

}  // namespace

TEST(LSSyncHelper, EncodeFieldName) {
    const struct {
        const char16_t* text;
        const char16_t* encoded;
    } cases[] = {
        {u"a-b_c", u"a----b-c"},
        {u"HPRM_Record-Title", u"HPRM-Record----Title"},
        {u"HPRM_RecordTitle", u"HPRM-RecordTitle"},
        {u"plain", u"plain"},
        {u"", u""},
        {u"_-_", u"------"},
        {u"--", u"--------"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LSSyncHelper::EncodeFieldName(c.text), c.encoded) << Narrow(c.text);
    }
}

TEST(LSSyncHelper, ParseIsoDate) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    const struct {
        const char16_t* text;
        bool parsed;
        const char16_t* out;
    } cases[] = {
        {u"2024-03-05T09:07:03Z", true, u"05/03/2024 09:07"},
        {u"2024-07-15T09:07:03Z", true, u"15/07/2024 10:07"},
        {u"2024-07-15T09:07:03.1234567Z", true, u"15/07/2024 10:07"},
        {u"2024-07-15T09:07:03.Z", true, u"15/07/2024 10:07"},
        {u"  2024-07-15T09:07:03Z\t", true, u"15/07/2024 10:07"},
        {u"2024-07-15T09:07:03ZUTC", true, u"15/07/2024 10:07"},
        {u"2024-03-31T01:00:00Z", true, u"31/03/2024 02:00"},
        // "UTC" goes after trimming, so a space before it stays and the text is no date.
        {u"2024-07-15T09:07:03Z UTC", false, u"2024-07-15T09:07:03Z "},
        {u"2024-07-15 09:07:03", false, u"2024-07-15 09:07:03"},
        {u"2024-07-15T09:07:03", false, u"2024-07-15T09:07:03"},
        {u"2024-07-15T09:07:03.12Z trailing", false, u"2024-07-15T09:07:03.12Z trailing"},
        // The patterns ignore case, the conversion does not.
        {u"2024-07-15t09:07:03z", false, u"2024-07-15t09:07:03z"},
        {u"2024-02-30T09:07:03Z", false, u"2024-02-30T09:07:03Z"},
        {u"  hello  ", false, u"hello"},
    };
    for (const auto& c : cases) {
        CStdStr out(u"previous");
        EXPECT_EQ(LSSyncHelper::ParseIsoDate(out, c.text), c.parsed) << Narrow(c.text);
        EXPECT_EQ(out, c.out) << Narrow(c.text);
    }
}

TEST(LSSyncHelper, ParseIsoDateShowsTheUserLocaleOrUtcWithoutLocalForm) {
    // The display follows the user locale: en_US gives "7/15/2024 10:07 AM".
    UseZoneAndLocale("Europe/London", "en_US.UTF-8");
    CStdStr out;
    ASSERT_TRUE(LSSyncHelper::ParseIsoDate(out, u"2024-07-15T09:07:03Z"));
    EXPECT_EQ(out, u"7/15/2024 10:07 AM");
    // The first FILETIME day has no local form west of Greenwich.
    UseZoneAndLocale("America/New_York", "en_GB.UTF-8");
    // In New York, 03:00Z on the first FILETIME day has no local form, so the UTC time is shown
    // instead.
    ASSERT_TRUE(LSSyncHelper::ParseIsoDate(out, u"1601-01-01T03:00:00Z"));
    EXPECT_EQ(out, u"01/01/1601 03:00");
}

TEST(LSSyncHelper, UtcTextToLocalVariant) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    const struct {
        bool toLocal;
        const char16_t* text;
        DATE expected;
    } cases[] = {
        {true, u"2024-07-15T09:07:03Z", DateOf(2024, 7, 15, 10, 7, 3)},
        {false, u"2024-07-15T09:07:03Z", DateOf(2024, 7, 15, 9, 7, 3)},
        {true, u"2024-01-15T09:07:03Z", DateOf(2024, 1, 15, 9, 7, 3)},
        {true, u"2024-07-15T09:07:03Z UTC", DateOf(2024, 7, 15, 10, 7, 3)},
        {true, u"2024-07-15", DateOf(2024, 7, 15, 1, 0, 0)},
        {false, u"15/07/2024 09:07", DateOf(2024, 7, 15, 9, 7)},
    };
    for (const auto& c : cases) {
        _variant_t out(u"earlier text");
        ASSERT_TRUE(LSSyncHelper::UtcTextToLocalVariant(c.toLocal, out, c.text)) << Narrow(c.text);
        EXPECT_EQ(out.vt, VT_DATE);
        EXPECT_EQ(out.date, c.expected) << Narrow(c.text);
    }
    _variant_t out(LONG{5});
    // A failed conversion leaves the variant untouched: it is still VT_I4 5.
    EXPECT_FALSE(LSSyncHelper::UtcTextToLocalVariant(true, out, u"not a date"));
    EXPECT_FALSE(LSSyncHelper::UtcTextToLocalVariant(true, out, u""));
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 5);
}

TEST(LSSyncHelper, UtcTextWithoutLocalFormBecomesDateZero) {
    UseZoneAndLocale("America/New_York", "en_GB.UTF-8");
    _variant_t out;
    // The time has no local form in New York, yet the call succeeds with DATE 0.
    ASSERT_TRUE(LSSyncHelper::UtcTextToLocalVariant(true, out, u"1601-01-01T03:00:00Z"));
    EXPECT_EQ(out.vt, VT_DATE);
    EXPECT_EQ(out.date, 0.0);
}

TEST(LSSyncHelper, SystemTimesToSharePointDateString) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    CStdStr out;
    const SYSTEMTIME moment = Time(2024, 3, 5, 9, 7, 3);
    ASSERT_TRUE(LSSyncHelper::SystemTimesToSharePointDateString(moment, moment, false, out));
    EXPECT_EQ(out, u"2024-03-05T09:07:03Z");

    // The date of one part, the time of the other; a local summer time loses an hour.
    const SYSTEMTIME date = Time(2024, 7, 15, 23, 59, 59);
    const SYSTEMTIME time = Time(2000, 1, 1, 13, 0, 5);
    // The date comes from the first part and the time from the second. With the local flag,
    // 13:00:05 BST becomes 12:00:05Z; without it the time is taken as UTC.
    ASSERT_TRUE(LSSyncHelper::SystemTimesToSharePointDateString(date, time, true, out));
    EXPECT_EQ(out, u"2024-07-15T12:00:05Z");
    ASSERT_TRUE(LSSyncHelper::SystemTimesToSharePointDateString(date, time, false, out));
    EXPECT_EQ(out, u"2024-07-15T13:00:05Z");

    const SYSTEMTIME early = Time(100, 1, 1, 0, 0);
    ASSERT_TRUE(LSSyncHelper::SystemTimesToSharePointDateString(early, early, false, out));
    // The year is not padded to four digits.
    EXPECT_EQ(out, u"100-01-01T00:00:00Z");
}

TEST(LSSyncHelper, LocalTimeWithoutUtcFormFails) {
    UseZoneAndLocale("Asia/Tokyo", "en_GB.UTF-8");
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    CStdStr out(u"previous");
    const SYSTEMTIME first = Time(1601, 1, 1, 3, 0);
    // At +9, 03:00 local on 1 January 1601 falls before the FILETIME start and has no UTC form.
    // The call returns false, clears out and logs the failure.
    EXPECT_FALSE(LSSyncHelper::SystemTimesToSharePointDateString(first, first, true, out));
    EXPECT_EQ(out, u"");
    EXPECT_TRUE(capture.Contains("Failed to convert to local time"));
}

TEST(LSSyncHelper, ReceiptDateIsWrittenWithoutZoneConversion) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    EXPECT_EQ(LSSyncHelper::ReceiptDateToSharePointString(DateOf(2024, 7, 15, 9, 7, 3)),
              u"2024-07-15T09:07:03Z");
    // 3000000.0 lies beyond what VariantTimeToSystemTime accepts, so the result is empty and the
    // value is logged with six decimals.
    EXPECT_EQ(LSSyncHelper::ReceiptDateToSharePointString(3000000.0), u"");
    EXPECT_TRUE(capture.Contains("VariantTimeToSystemTime failed for receiptDate: 3000000.000000"));
}

TEST(LSSyncHelper, VariantToUtcString) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    const DATE summer = DateOf(2024, 7, 15, 10, 7, 3);
    const struct {
        _variant_t datePart;
        _variant_t timePart;
        const char16_t* expected;
    } cases[] = {
        {_variant_t(summer, VT_DATE), _variant_t(summer, VT_DATE), u"2024-07-15T09:07:03Z"},
        {_variant_t(u"2024-07-15"), _variant_t(0.5, VT_DATE), u"2024-07-15T11:00:00Z"},
        {_variant_t(DateOf(2024, 7, 15)), _variant_t(u"13:30"), u"2024-07-15T12:30:00Z"},
        {_variant_t(u"2024-01-15 18:00"), _variant_t(u"no time"), u"2024-01-15T00:00:00Z"},
        {_variant_t(u"2024-07-15"), _variant_t(), u"2024-07-14T23:00:00Z"},
    };
    for (const auto& c : cases) {
        CStdStr out;
        ASSERT_TRUE(LSSyncHelper::VariantToUtcString(out, c.datePart, c.timePart))
            << Narrow(c.expected);
        EXPECT_EQ(out, c.expected);
    }
    CStdStr out(u"previous");
    // An unreadable date part or an out-of-range DATE returns false and leaves out unchanged.
    EXPECT_FALSE(
        LSSyncHelper::VariantToUtcString(out, _variant_t(u"no date"), _variant_t(summer, VT_DATE)));
    EXPECT_FALSE(
        LSSyncHelper::VariantToUtcString(out, _variant_t(9e6), _variant_t(summer, VT_DATE)));
    EXPECT_EQ(out, u"previous");
}

// A moment without a UTC text is a failure, not an empty success.
TEST(LSSyncHelper, VariantToUtcStringReportsAFailedZoneConversion) {
    UseZoneAndLocale("Asia/Tokyo", "en_GB.UTF-8");
    CStdStr out(u"previous");
    const _variant_t first(DateOf(1601, 1, 1, 3, 0), VT_DATE);
    // The failed zone conversion clears out, unlike the parse failures above.
    EXPECT_FALSE(LSSyncHelper::VariantToUtcString(out, first, first));
    EXPECT_EQ(out, u"");
}

// The listing normalises a repository date by going to local time and back.
TEST(LSSyncHelper, UtcTextSurvivesTheWayThroughLocalTime) {
    UseZoneAndLocale("Europe/London", "en_GB.UTF-8");
    // The last three instants are the spring change, the first of the hour that local clocks
    // repeat in autumn, and a year end. Each must come back as the same UTC text.
    for (const char16_t* text :
         {u"2024-03-05T09:07:03Z", u"2024-07-15T23:59:59Z", u"2024-03-31T01:00:00Z",
          u"2024-10-27T00:30:00Z", u"1999-12-31T23:59:59Z"}) {
        _variant_t local;
        ASSERT_TRUE(LSSyncHelper::UtcTextToLocalVariant(true, local, text)) << Narrow(text);
        CStdStr back;
        ASSERT_TRUE(LSSyncHelper::VariantToUtcString(back, local, local)) << Narrow(text);
        EXPECT_EQ(back, text);
    }
}

TEST(LSSyncHelper, FormatDateTime) {
    EXPECT_EQ(LSSyncHelper::FormatDateTime(DateOf(2024, 3, 5, 9, 7, 3)), u"2024-03-05T09:07:03");
    // In an OLE DATE of -1.25, the day part -1 gives 29 December 1899 and the 0.25 fraction counts
    // forward from midnight, giving 06:00. An out-of-range value prints all-zero fields.
    EXPECT_EQ(LSSyncHelper::FormatDateTime(-1.25), u"1899-12-29T06:00:00");
    EXPECT_EQ(LSSyncHelper::FormatDateTime(3000000.0), u"0-00-00T00:00:00");
}

TEST(LSSyncHelper, ReplaceCharWithSpaceCountsReplacements) {
    CStdStr text(u"2024-03-05T09:07:03Z");
    // Each call returns how many characters it replaced. The match is case-sensitive, so 't' finds
    // nothing.
    EXPECT_EQ(LSSyncHelper::ReplaceCharWithSpace(text, u'T'), 1);
    EXPECT_EQ(LSSyncHelper::ReplaceCharWithSpace(text, u'-'), 2);
    EXPECT_EQ(LSSyncHelper::ReplaceCharWithSpace(text, u't'), 0);
    EXPECT_EQ(text, u"2024 03 05 09:07:03Z");
}

TEST(LSSyncHelper, AddToFileTimeCarriesAndWraps) {
    const struct {
        FILETIME value;
        FILETIME offset;
        FILETIME sum;
    } cases[] = {
        {{0xFFFFFFFFu, 1}, {1, 0}, {0, 2}},
        {{0x80000000u, 0}, {0x80000000u, 3}, {0, 4}},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, {1, 0}, {0, 0}},
        {{5, 6}, {0, 0}, {5, 6}},
    };
    for (const auto& c : cases) {
        const FILETIME sum = LSSyncHelper::AddToFileTime(c.value, c.offset);
        EXPECT_EQ(sum.dwLowDateTime, c.sum.dwLowDateTime);
        EXPECT_EQ(sum.dwHighDateTime, c.sum.dwHighDateTime);
    }
}
