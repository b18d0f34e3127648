/*
 * Reads the user-interface language from the locale variables: LANGUAGE, LC_ALL, LC_MESSAGES and
 * LANG are tried in that order, the first set and non-empty one decides, and only its language
 * part is returned, with en when none yields a usable name.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/text/UILanguage.h"

namespace {

// A null value unsets the variable, so each case defines all four and carries nothing over from
// the previous one.
void SetOrUnset(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

// The POSIX case shows that a set variable naming no language still wins over LANG and yields en;
// C, C.UTF-8 and a value such as ../x give en too.
TEST(UILanguage, TakesTheFirstSetVariableAndItsLanguagePart) {
    const struct {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        std::u16string expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, u"en"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", u"de"},
        {nullptr, nullptr, "fr_FR", "de_DE.UTF-8", u"fr"},
        {nullptr, "pt_BR.UTF-8", "fr_FR", "de_DE", u"pt"},
        {"sv:de", "pt_BR", nullptr, nullptr, u"sv"},
        {"", "", "", "it_IT@euro", u"it"},
        {nullptr, nullptr, nullptr, "C", u"en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", u"en"},
        {nullptr, "POSIX", nullptr, "de_DE", u"en"},
        {nullptr, nullptr, nullptr, "../x", u"en"},
    };
    for (const auto& c : cases) {
        SetOrUnset("LANGUAGE", c.language);
        SetOrUnset("LC_ALL", c.all);
        SetOrUnset("LC_MESSAGES", c.messages);
        SetOrUnset("LANG", c.lang);
        EXPECT_EQ(platform::UserUILanguageName(), c.expected) << (c.lang ? c.lang : "-");
    }
}

}  // namespace
