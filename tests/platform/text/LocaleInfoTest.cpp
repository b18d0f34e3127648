#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/LastError.h"
#include "platform/text/Locale.h"

TEST(LocaleInfo, UserDefaultLcidFollowsTheEnvironment) {
    const struct {
        const char* locale;
        LCID lcid;
    } cases[] = {{"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057}, {"de_DE.UTF-8", 1031},
                 {"fr_FR.UTF-8", 1036}, {"C", 1033},           {"xx_YY", 1033}};
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(GetUserDefaultLCID(), c.lcid) << c.locale;
    }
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
        char16_t buffer[10] = {u'x'};
        EXPECT_EQ(GetLocaleInfoW(c.lcid, LOCALE_SCURRENCY, buffer, 10), 2) << c.lcid;
        EXPECT_EQ(std::u16string(buffer), c.symbol) << c.lcid;
    }
}

TEST(LocaleInfo, SizesAndFailures) {
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, nullptr, 0), 2);
    char16_t buffer[1] = {u'x'};
    SetLastError(0);
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(GetLocaleInfoW(9999, LOCALE_SCURRENCY, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetLocaleInfoW(2057, 0x000E, buffer, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
    EXPECT_EQ(GetLocaleInfoW(2057, LOCALE_SCURRENCY, nullptr, 5), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
