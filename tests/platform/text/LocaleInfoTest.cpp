/*
 * Compares the platform's locale table against ICU. For a fixed time, formatting with the short
 * date and time pictures must match ICU's short formats once they are normalized. Number
 * separators and currency symbols must agree with ICU, and LCIDs, names and tags must lead to the
 * same entry. Further tests cover how GetUserDefaultLCID reads LC_ALL, LC_TIME and LANG, the size
 * and error protocol of GetLocaleInfoW, and how ICU patterns are turned into pictures.
 */
#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/numfmt.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/text/IcuLocale.h"
#include "platform/text/Locale.h"
#include "platform/text/NumberText.h"

namespace {

// The locales of the test table, in the environment's form.
constexpr const char* kLocales[] = {"en_US", "en_GB", "en_AU", "de_DE", "de_AT",
                                    "fr_FR", "es_ES", "nl_NL", "ja_JP", "de"};

std::u16string TextOf(const icu::UnicodeString& text) {
    // Copies exactly `length()` units from ICU's buffer; no terminator is needed.
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// What an ICU format of the locale prints for 13 December 2026 15:30 (local time).
std::u16string IcuPrints(icu::Format* format) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    calendar->set(2026, UCAL_DECEMBER, 13, 15, 30, 0);
    icu::UnicodeString text;
    static_cast<icu::DateFormat*>(format)->format(calendar->getTime(status), text);
    EXPECT_TRUE(U_SUCCESS(status));
    // IcuPrints takes ownership of `format` and deletes it, so callers pass the result of an ICU
    // create call directly.
    delete format;
    return TextOf(text);
}

// ICU's short date with its year in four digits, as the platform writes a short date.
std::u16string IcuShortDate(const icu::Locale& locale) {
    std::u16string text =
        IcuPrints(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
    // When ICU prints a two-digit year, the first "26" is widened, for example "12/13/26" becomes
    // "12/13/2026".
    if (text.find(u"2026") == std::u16string::npos) {
        text.replace(text.find(u"26"), 2, u"2026");
    }
    return text;
}

// ICU's short time, with a plain space before the day period, in upper case as the platform
// writes AM and PM.
std::u16string IcuShortTime(const icu::Locale& locale) {
    std::u16string text =
        IcuPrints(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
    // ICU may put U+202F, the narrow no-break space, before the day period; it is turned into a
    // plain space.
    std::replace(text.begin(), text.end(), u'\u202F', u' ');
    // Only ASCII lower-case letters shift by 32, so "pm" becomes "PM" while other characters are
    // left unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'z' ? c - 32 : c; });
    return text;
}

std::u16string IcuNumber(icu::NumberFormat* format, double value) {
    icu::UnicodeString text;
    format->format(value, text);
    delete format;
    return TextOf(text);
}

TEST(LocaleInfo, EachLocaleFormatsAsIcuPrintsIt) {
    const SYSTEMTIME time{2026, 12, 0, 13, 15, 30, 45, 0};
    std::vector<const char*> names(std::begin(kLocales), std::end(kLocales));
    names.push_back("zh_CN");  // ICU's "zh_Hans_CN"
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The calendar keyword makes ICU use the Gregorian calendar for every locale in the list.
        const icu::Locale locale((std::string(name) + "@calendar=gregorian").c_str());
        // UserLocale follows LC_ALL, so each locale is selected through the environment in its
        // ".UTF-8" form.
        setenv("LC_ALL", (std::string(name) + ".UTF-8").c_str(), 1);
        const platform::LocaleInfo& info = platform::UserLocale();
        std::u16string text;
        ASSERT_TRUE(platform::FormatPicture(time, info.shortDate, text));
        EXPECT_EQ(text, IcuShortDate(locale));
        ASSERT_TRUE(platform::FormatPicture(time, info.shortTime, text));
        EXPECT_EQ(text, IcuShortTime(locale));

        UErrorCode status = U_ZERO_ERROR;
        const std::u16string number =
            IcuNumber(icu::NumberFormat::createInstance(locale, status), 1234567.5);
        // For de_DE, for example, this expects "1.234.567,5", built from the table's thousands and
        // decimal separators.
        EXPECT_EQ(number, std::u16string(u"1") + info.thousands + u"234" + info.thousands + u"567" +
                              info.decimal + u"5");
        // A locale without a region ("de") has the currency of its likely region.
        icu::Locale likely(name);
        likely.addLikelySubtags(status);
        const std::u16string amount =
            IcuNumber(icu::NumberFormat::createCurrencyInstance(likely, status), 5);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_FALSE(info.currency.empty());
        EXPECT_NE(amount.find(info.currency), std::u16string::npos);
    }
}

// Where a locale writes its own digits by default (Arabic, Persian), its number separators are
// those that go with the Latin digits the platform reads and writes.
TEST(LocaleInfo, LocalesWithOtherDigitsHaveTheSeparatorsOfLatinDigits) {
    for (const char* name : {"ar_EG", "ar", "fa_IR"}) {
        SCOPED_TRACE(name);
        const platform::LocaleInfo* info = platform::FindLocale(name);
        ASSERT_NE(info, nullptr);
        UErrorCode status = U_ZERO_ERROR;
        // The numbers keyword makes ICU print Latin digits, so its separators are the ones used
        // with those digits.
        const icu::Locale latin((std::string(name) + "@numbers=latn").c_str());
        const std::u16string number =
            IcuNumber(icu::NumberFormat::createInstance(latin, status), 1234567.5);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(number, std::u16string(u"1") + info->thousands + u"234" + info->thousands +
                              u"567" + info->decimal + u"5");
        platform::DecimalNumber read;
        ASSERT_EQ(platform::ParseNumberText(number, *info, read), S_OK);
        // Digits "12345675" with exponent -1 stand for 1234567.5.
        EXPECT_EQ(read.digits, "12345675");
        EXPECT_EQ(read.exponent, -1);
    }
}

TEST(LocaleInfo, LocaleIdsRoundTripThroughNames) {
    for (const char* name : kLocales) {
        SCOPED_TRACE(name);
        const platform::LocaleInfo* byName = platform::FindLocale(name);
        ASSERT_NE(byName, nullptr);
        // The table's LCID for each name must equal the one ICU reports for it.
        EXPECT_EQ(byName->lcid, uloc_getLCID(name));
        const platform::LocaleInfo* byId = platform::FindLocale(byName->lcid);
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId, byName);
        std::string tag(name);
        // The stored name is the tag form, with underscores turned into hyphens, so "en_US"
        // becomes "en-US".
        std::replace(tag.begin(), tag.end(), '_', '-');
        EXPECT_EQ(byId->name, tag);
        EXPECT_EQ(platform::FindLocale(tag), byName);
    }
    // The currency locale of the repository's fields.
    ASSERT_NE(platform::FindLocale(2057), nullptr);
    EXPECT_EQ(platform::FindLocale(2057)->name, "en-GB");
    EXPECT_EQ(platform::FindLocale(9999), nullptr);
    EXPECT_EQ(platform::FindLocale("xx_YY"), nullptr);
    EXPECT_EQ(platform::FindLocale("de")->currency, u"\u20ac");
}

TEST(LocaleInfo, UserDefaultLcidFollowsTheEnvironment) {
    // "C", "POSIX" and an unknown locale all fall back to 1033.
    const struct {
        const char* locale;
        LCID lcid;
    } cases[] = {{"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057}, {"de_AT.UTF-8", 3079},
                 {"ja_JP.UTF-8", 1041}, {"C", 1033},           {"POSIX", 1033},
                 {"xx_YY", 1033}};
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << c.locale;
    }
    unsetenv("LC_ALL");
    // With LC_ALL unset, the result is 1031 (de_DE) rather than French, so LC_TIME is read before
    // LANG and the "@euro" suffix does not stop the match.
    setenv("LC_TIME", "de_DE@euro", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLCID(), 1031u);
}

TEST(LocaleInfo, CurrencySymbols) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const struct {
        LCID lcid;
        const char16_t* symbol;
    } cases[] = {{1033, u"$"},
                 {2057, u"\u00a3"},
                 {1031, u"\u20ac"},
                 {1036, u"\u20ac"},
                 {LOCALE_USER_DEFAULT, u"\u20ac"},
                 {LOCALE_INVARIANT, u"\u00a4"}};
    for (const auto& c : cases) {
        // The count of 2 is the one-unit symbol plus NUL. LOCALE_USER_DEFAULT follows LC_ALL,
        // which is de_DE here, and LOCALE_INVARIANT gives the generic currency sign U+00A4.
        char16_t buffer[10] = {u'x'};
        EXPECT_EQ(GetLocaleInfoW(c.lcid, LOCALE_SCURRENCY, buffer, 10), 2) << c.lcid;
        EXPECT_EQ(std::u16string(buffer), c.symbol) << c.lcid;
    }
}

TEST(LocaleInfo, SizesAndFailures) {
    // A null buffer with size 0 is the sizing call: it returns 2, the symbol and NUL.
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, nullptr, 0), 2);
    char16_t buffer[1] = {u'x'};
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(9999, LOCALE_SCURRENCY, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // An info type the call does not serve is refused with ERROR_INVALID_FLAGS.
    EXPECT_EQ(GetLocaleInfoW(2057, 0x000E, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    // A null buffer with a nonzero size is an invalid parameter.
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LocaleInfo, PicturesOfIcuPatterns) {
    // Years "y" and "yy" widen to "yyyy", and "MMM" becomes "MM". The narrow space and "a" become
    // " tt". An era "G" is dropped but its space is kept. Quoted text is carried over in quotes,
    // as the last row shows.
    const struct {
        const char16_t* pattern;
        const char16_t* picture;
    } cases[] = {
        {u"M/d/yy", u"M/d/yyyy"},      {u"dd.MM.y", u"dd.MM.yyyy"},
        {u"h:mm\u202Fa", u"h:mm tt"},  {u"HH 'h' mm", u"HH 'h' mm"},
        {u"d MMM y G", u"d MM yyyy "}, {u"H 'o''clock'", u"H 'o''c''l''o''c''k'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::PictureOfPattern(c.pattern), c.picture);
    }
}

}  // namespace
