/*
 * Tests ExpandEnvironment, which swaps each %NAME% for the variable's value while leaving unknown
 * or unclosed references as written, and ExpandEnvironmentStringsW, which reports the room it
 * needs and fills the buffer only when that room is given.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/LastError.h"
#include "platform/system/Environment.h"

namespace {

TEST(Environment, ExpandsKnownReferencesAndKeepsTheRest) {
    ::setenv("LS_TEST_A", "alpha", 1);
    ::setenv("LS_TEST_Mark", "\xE2\x9C\x93", 1);
    ::unsetenv("LS_TEST_UNKNOWN");
    // Names match regardless of case, and a UTF-8 value comes back as UTF-16; an unknown name
    // keeps both its % signs and its closing % is not reused, so "%LS_TEST_UNKNOWN%LS_TEST_A%"
    // gives "%LS_TEST_UNKNOWN%" and then "LS_TEST_A%".
    const struct {
        std::u16string_view text;
        std::u16string_view expanded;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"%LS_TEST_A%", u"alpha"},
        {u"x%LS_TEST_A%y%LS_TEST_A%z", u"xalphayalphaz"},
        {u"%ls_test_a%", u"alpha"},
        {u"%LS_TEST_MARK%", u"✓"},
        {u"%LS_TEST_UNKNOWN%", u"%LS_TEST_UNKNOWN%"},
        {u"%LS_TEST_UNKNOWN%LS_TEST_A%", u"%LS_TEST_UNKNOWNalpha"},
        {u"50% of %LS_TEST_A%", u"50% of alpha"},
        {u"%%", u"%%"},
        {u"100%", u"100%"},
        {u"%LS_TEST_A", u"%LS_TEST_A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ExpandEnvironment(c.text), c.expanded);
    }
}

TEST(Environment, ExpandEnvironmentStringsWReportsTheRoomItNeeds) {
    ::setenv("LS_TEST_A", "alpha", 1);
    // "<alpha>" is 7 characters, and the count 8 includes the terminating null.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"<%LS_TEST_A%>", nullptr, 0), 8u);
    char16_t buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    // With room for only 7, nothing is written, so buffer[0] stays '#', and the needed 8 is still
    // returned.
    EXPECT_EQ(ExpandEnvironmentStringsW(u"<%LS_TEST_A%>", buffer, 7), 8u);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(ExpandEnvironmentStringsW(u"<%LS_TEST_A%>", buffer, 8), 8u);
    EXPECT_EQ(std::u16string(buffer), u"<alpha>");
    // Clearing the error first shows that the null input is what sets ERROR_INVALID_PARAMETER.
    SetLastError(0);
    EXPECT_EQ(ExpandEnvironmentStringsW(nullptr, buffer, 8), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
