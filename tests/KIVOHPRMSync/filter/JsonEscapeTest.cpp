#include "KIVOHPRMSync/filter/JsonEscape.h"

#include <gtest/gtest.h>

#include <json/json.h>

#include "CorvaneCommon/JsonBridge.h"
#include "platform/text/CodePage.h"

namespace {

TEST(JsonEscape, QuotesBackslashesAndControlCharactersAreEscaped) {
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"plain Zoë \U0001F600 /<>", u"plain Zoë \U0001F600 /<>"},
        {u"say \"hi\"", u"say \\\"hi\\\""},
        {u"CORP\\jsmith", u"CORP\\\\jsmith"},
        {u"\b\f\n\r\t", u"\\b\\f\\n\\r\\t"},
        {u"\x01\x1f\x20\x7f", u"\\u0001\\u001F \x7f"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        const CStdStr escaped = EscapeJsonString(c.in);
        EXPECT_EQ(escaped, c.out) << platform::Utf16ToUtf8(c.in);
        // A JSON reader gives the text back.
        Json::Reader reader;
        Json::Value value;
        ASSERT_TRUE(ParseWideJson(reader, u"\"" + escaped + u"\"", value));
        EXPECT_EQ(AsWString(value), c.in);
    }
}

}  // namespace
