#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CorvaneCommon/JsonBridge.h"
#include "platform/text/CodePage.h"

namespace {

TEST(JsonBridge, WideTextRoundTrips) {
    const struct {
        std::u16string json;
        std::u16string text;
    } cases[] = {
        {u"{\"k\": \"caf\u00E9\"}", u"caf\u00E9"},
        {u"{\"k\": \"\U0001F600\"}", u"\U0001F600"},
        {u"{\"k\": \"\\u00e9\\ud83d\\ude00\"}", u"\u00E9\U0001F600"},
        {u"{\"k\": \"a\\u0000b\"}", u"a"},  // a CStdStr ends at its first NUL
        {u"{\"k\": 42}", u"42"},
        {u"{\"k\": true}", u"true"},
        {u"{\"k\": null}", u""},
        {u"// note\n{\"k\": \"x\"}", u"x"},
    };
    for (const auto& c : cases) {
        Json::Reader reader;
        Json::Value root;
        ASSERT_TRUE(ParseWideJson(reader, c.json, root)) << platform::Utf16ToUtf8(c.json);
        EXPECT_EQ(AsWString(root["k"]), c.text) << platform::Utf16ToUtf8(c.json);
    }
}

// The text is the view's units: none past its end, and a NUL does not end it.
TEST(JsonBridge, TheWholeViewIsParsedAndNothingPastIt) {
    const struct {
        std::u16string_view json;
        bool parses;
    } cases[] = {
        {std::u16string_view(u"[1,2]", 3), false},
        {std::u16string_view(u"[1,2]", 5), true},
        {std::u16string_view(u"{\"k\": \"a\0b\"}", 12), true},
    };
    for (const auto& c : cases) {
        Json::Reader reader;
        Json::Value root;
        EXPECT_EQ(ParseWideJson(reader, c.json, root), c.parses) << platform::Utf16ToUtf8(c.json);
    }
}

TEST(JsonBridge, ParseErrorsReferToTheUtf8Document) {
    Json::Reader reader;
    Json::Value root;
    EXPECT_FALSE(ParseWideJson(reader, u"{\"\u00E9\": }", root));
    EXPECT_NE(reader.getFormattedErrorMessages().find("Line 1, Column 8"), std::string::npos)
        << reader.getFormattedErrorMessages();
}

// UTF-8 text is parsed where it lies; when it fails, the reader's messages do not depend on it.
TEST(JsonBridge, Utf8TextIsParsedAndItsErrorsOutliveIt) {
    Json::Reader reader;
    Json::Value root;
    {
        const std::string text = "{\"k\": \"\xC3\xA9\", \"n\": [1, 2]}";
        ASSERT_TRUE(ParseJsonText(reader, text, root));
    }
    EXPECT_EQ(AsWString(root["k"]), u"\u00e9");
    EXPECT_EQ(root["n"][1].asInt(), 2);
    std::string text = "{\"padding\": 1, \"\xC3\xA9\": }";
    EXPECT_FALSE(ParseJsonText(reader, text, root));
    std::fill(text.begin(), text.end(), '\n');  // the caller's text changed, or gone
    EXPECT_NE(reader.getFormattedErrorMessages().find("Line 1, Column 22"), std::string::npos)
        << reader.getFormattedErrorMessages();
    EXPECT_FALSE(ParseJsonText(reader, std::string_view(), root));
}

// Text that JsonCpp refuses by throwing is malformed text like any other: false, with the
// message among the reader's errors; the reader serves the next text.
TEST(JsonBridge, TextNestedTooDeeplyIsRefusedWithItsMessage) {
    for (const std::size_t depth : {1001u, 100000u}) {
        const std::u16string nested = std::u16string(depth, u'[') + std::u16string(depth, u']');
        Json::Reader reader;
        Json::Value root;
        EXPECT_FALSE(ParseWideJson(reader, nested, root)) << depth;
        EXPECT_NE(reader.getFormattedErrorMessages().find("Exceeded stackLimit"), std::string::npos)
            << reader.getFormattedErrorMessages();
        EXPECT_TRUE(ParseWideJson(reader, u"{\"k\": [[1]]}", root));
        EXPECT_EQ(root["k"][0][0].asInt(), 1);
        EXPECT_EQ(reader.getFormattedErrorMessages(), "");
    }
    Json::Reader reader;
    Json::Value root;
    EXPECT_TRUE(ParseWideJson(reader, std::u16string(900, u'[') + std::u16string(900, u']'), root));
}

// A lone surrogate's escape, high or low, leaves the document readable: only its text fails to
// convert. Escaped backslashes and pairs are read as they are.
TEST(JsonBridge, ALoneSurrogateFailsOnlyItsText) {
    const struct {
        std::u16string json;
        std::u16string other;  // the member beside the text
    } cases[] = {
        {uR"({"k": "a\ud800", "o": "x"})", u"x"},
        {uR"({"k": "\uDBFFb", "o": "\\ud800"})", u"\\ud800"},
        {uR"({"k": "\udc00", "o": "\ud83d\ude00"})", u"\U0001F600"},
        {uR"({"k": "\ud800\ud83d\ude00", "o": "\ud800\u0041"})", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.json));
        Json::Reader reader;
        Json::Value root;
        ASSERT_TRUE(ParseWideJson(reader, c.json, root)) << reader.getFormattedErrorMessages();
        EXPECT_THROW(AsWString(root["k"]), std::range_error);
        if (!c.other.empty()) {
            EXPECT_EQ(AsWString(root["o"]), c.other);
        }
    }
}

TEST(JsonBridge, InvalidTextAndValuesWithoutStringFormThrow) {
    Json::Reader reader;
    Json::Value root;
    EXPECT_THROW(ParseWideJson(reader, u"[\"\xD800\"]", root), std::range_error);
    EXPECT_THROW(AsWString(Json::Value(std::string("\xFF"))), std::range_error);
    EXPECT_THROW(AsWString(Json::Value(Json::objectValue)), Json::LogicError);
    EXPECT_THROW(AsWString(Json::Value(Json::arrayValue)), Json::LogicError);
}

}  // namespace
