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

// The service's clock as its answers' "Date" header tells it, taken earlier by the header's
// resolution: a lower bound of when the service made what it makes after that answer.
TEST(ServiceDateText, AnHttpDateLessSomeSecondsAsAKey) {
    const struct {
        const char16_t* header;
        int earlier;
        const char16_t* key;
    } cases[] = {
        {u"Sun, 06 Nov 1994 08:49:37 GMT", 1, u"1994-11-06T08:49:36.0000000"},
        {u"Wed, 01 Jan 2025 00:00:00 GMT", 1, u"2024-12-31T23:59:59.0000000"},
        {u"Thu, 29 Feb 2024 12:00:00 GMT", 0, u"2024-02-29T12:00:00.0000000"},
        {u"", 1, u""},
        {u"Sunday, 06-Nov-94 08:49:37 GMT", 1, u""},
        {u"Sun Nov  6 08:49:37 1994", 1, u""},
        {u"Sun, 06 Nov 1994 08:49:37 CET", 1, u""},
        {u"Sun, 06 Xyz 1994 08:49:37 GMT", 1, u""},
        {u"Sun, 06 Nov 1994 08:49:37 GMT and more", 1, u""},
        {u"Sun, 06 Nov 1994 25:49:37 GMT", 1, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToAnsi(c.header));
        EXPECT_EQ(HttpDateOrderKey(c.header, c.earlier), c.key);
    }
}

}  // namespace
