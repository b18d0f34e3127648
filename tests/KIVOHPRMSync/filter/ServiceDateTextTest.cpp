#include "KIVOHPRMSync/filter/ServiceDateText.h"

#include <gtest/gtest.h>

#include "CorvaneCommon/TextHelpers.h"

namespace {

TEST(ServiceDateText, TheFormsAServerSendsAndTheTwoKept) {
    const struct {
        const char16_t* text;
        const char16_t* bound;
        const char16_t* key;
    } cases[] = {
        {u"2024-04-10T13:05:09.1234567Z", u"2024-04-10T13:05:09", u"2024-04-10T13:05:09.1234567"},
        {u"2024-04-10T13:05:09Z", u"2024-04-10T13:05:09", u"2024-04-10T13:05:09.0000000"},
        {u"2024-04-10T13:05:09", u"2024-04-10T13:05:09", u"2024-04-10T13:05:09.0000000"},
        {u"2024-04-10T13:05:09.5", u"2024-04-10T13:05:09", u"2024-04-10T13:05:09.5000000"},
        {u"2024-04-10T13:05:09.123456789Z", u"2024-04-10T13:05:09", u"2024-04-10T13:05:09.1234567"},
        // Anything else is no date: it would change what the search query asks.
        {u"", u"", u""},
        {u"2024-04-10", u"", u""},
        {u"2024-04-10T13:05:09.Z", u"", u""},
        {u"2024-04-10T13:05:09ZZ", u"", u""},
        {u"2024-04-10T13:05:09 or uri:1", u"", u""},
        {u"2024-04-10 13:05:09", u"", u""},
        {u"2024-O4-10T13:05:09", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.text));
        EXPECT_EQ(DateBoundText(c.text), c.bound);
        EXPECT_EQ(DateOrderKey(c.text), c.key);
    }
    // Keys order as the moments do.
    EXPECT_LT(DateOrderKey(u"2024-04-10T13:05:09Z"), DateOrderKey(u"2024-04-10T13:05:09.0000001Z"));
    EXPECT_LT(DateOrderKey(u"2024-04-10T13:05:09.9"), DateOrderKey(u"2024-04-10T13:05:10"));
}

}  // namespace
