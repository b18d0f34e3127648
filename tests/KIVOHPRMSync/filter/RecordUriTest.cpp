/*
 * Checks the two record uri parsers. ParseRecordUri is expected to accept plain decimal text that
 * fits a signed 64-bit value, leading zeros included, and to round-trip through RecordUriText. Any
 * other text is expected to throw a bare E_INVALIDARG after an error line that quotes it.
 * ParseRecordTypeUri reads "-1" as kNoRecordTypeUri with no line, turns other bad non-blank text
 * into kNoRecordTypeUri with a line, and throws on blank text.
 */
#include <gtest/gtest.h>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

// 4294967297 is 2^32 + 1, so it needs more than 32 bits; 9223372036854775807 is the largest
// LONGLONG, and one more is refused in the next test.
TEST(RecordUriTest, PlainDecimalsWithin64BitsAreUris) {
    const struct {
        const char16_t* text;
        LONGLONG uri;
    } cases[] = {
        {u"0", 0},
        {u"7", 7},
        {u"4294967297", 4294967297LL},
        {u"0004294967297", 4294967297LL},
        {u"9223372036854775807", 9223372036854775807LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseRecordUri(c.text), c.uri) << platform::Utf16ToUtf8(c.text);
        EXPECT_EQ(ParseRecordUri(RecordUriText(c.uri)), c.uri);
    }
    EXPECT_EQ(RecordUriText(4294967297LL), u"4294967297");
}

TEST(RecordUriTest, AnyOtherTextIsRefusedWithAnErrorLineNamingIt) {
    // Without this the error line is not logged and the capture has nothing to find.
    LSDiag::ErrorLoggingEnabled = true;
    for (const char16_t* text : {u"", u"-1", u"+1", u" 1", u"1 ", u"1a", u"abc", u"0x10", u"1.5",
                                 u"9223372036854775808", u"99999999999999999999", u"\uFF11"}) {
        const std::string narrow = platform::Utf16ToUtf8(text);
        testsupport::LogCapture log;
        EXPECT_EQ(ThrownBareHResult([&] { ParseRecordUri(text); }), E_INVALIDARG) << narrow;
        EXPECT_TRUE(log.Contains("Invalid uri text: \"" + narrow + "\"")) << narrow;
    }
}

TEST(RecordUriTest, AFoldersRecordTypeTextNamesAUriOrNone) {
    LSDiag::ErrorLoggingEnabled = true;
    const struct {
        const char16_t* text;
        LONGLONG uri;
        bool errorLine;
    } cases[] = {
        {u"4294967297", 4294967297LL, false}, {u"-1", kNoRecordTypeUri, false},
        {u"-2", kNoRecordTypeUri, true},      {u"12abc", kNoRecordTypeUri, true},
        {u" 12", kNoRecordTypeUri, true},
    };
    for (const auto& c : cases) {
        const std::string narrow = platform::Utf16ToUtf8(c.text);
        testsupport::LogCapture log;
        EXPECT_EQ(ParseRecordTypeUri(c.text), c.uri) << narrow;
        EXPECT_EQ(log.Contains("Invalid uri text"), c.errorLine) << narrow;
    }
    for (const char16_t* blank : {u"", u" ", u"\t\n"}) {
        EXPECT_EQ(ThrownBareHResult([&] { ParseRecordTypeUri(blank); }), E_INVALIDARG);
    }
}

}  // namespace
