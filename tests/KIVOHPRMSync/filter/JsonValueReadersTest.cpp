/*
 * Tests the JSON helpers the filter applies to server answers: member and single-result lookup,
 * text, boolean and integer reads, date-fraction trimming, conversion of date objects to UTC text
 * and to local DATE values, and the current time. The fixture pins TZ to Europe/London so that
 * local-time results and daylight-saving cases are fixed. It also turns on error logging so tests
 * can check the lines that failures write through log_.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "platform/text/OleDate.h"
#include "tests/support/FakeClock.h"
#include "tests/support/JsonText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::ParseJson;

// Builds a local DATE from its parts. Day of week and milliseconds stay 0, and a failed conversion
// fails the test and returns 0.
DATE Date(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    const SYSTEMTIME time{year, month, 0, day, hour, minute, second, 0};
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

class JsonValueReadersTest : public testing::Test {
protected:
    JsonValueReadersTest() {
        // tzset must follow setenv for the C library to apply the new zone. In July, London is
        // UTC+1, so 12:00Z becomes 13:00 local.
        setenv("TZ", "Europe/London", 1);
        tzset();
        LSDiag::ErrorLoggingEnabled = true;
    }

    testsupport::LogCapture log_;
};

// Only an object yields members. A present member whose value is null is still found, while any
// non-object yields nullptr from FindJsonMember and a null value from JsonMember.
TEST_F(JsonValueReadersTest, MembersAreFoundOnlyInObjects) {
    const Json::Value object = ParseJson(R"({"Uri": 5, "Empty": null})");
    ASSERT_NE(FindJsonMember(object, "Uri"), nullptr);
    EXPECT_NE(FindJsonMember(object, "Empty"), nullptr);
    EXPECT_EQ(FindJsonMember(object, "Missing"), nullptr);
    for (const char* other : {"[]", "[1]", "\"text\"", "3", "null"}) {
        EXPECT_EQ(FindJsonMember(ParseJson(other), "Results"), nullptr) << other;
        EXPECT_TRUE(JsonMember(ParseJson(other), "Results").isNull()) << other;
    }
}

TEST_F(JsonValueReadersTest, ASingleResultIsTheOnlyElementOfResults) {
    const Json::Value one = ParseJson(R"({"Results": [{"Uri": 7}]})");
    const Json::Value* found = SingleResult(one);
    ASSERT_NE(found, nullptr);
    // The pointer refers into the given value itself, not into a copy.
    EXPECT_EQ(found, &one["Results"][0]);
    // Empty or two-element arrays, a non-array Results, a missing Results member and a non-object
    // all give nullptr.
    for (const char* other :
         {R"({"Results": []})", R"({"Results": [{"Uri": 7}, {"Uri": 8}]})",
          R"({"Results": {"Uri": 7}})", R"({"Other": [{"Uri": 7}]})", R"([{"Uri": 7}])", "null"}) {
        EXPECT_EQ(SingleResult(ParseJson(other)), nullptr) << other;
    }
}

// GetJsonWString turns numbers and booleans into their text, and null or missing members into
// empty text. GetJsonValueBool reads the "Value" member, gives false when it is missing, and
// throws when it is a string.
TEST_F(JsonValueReadersTest, TextsAndBooleans) {
    const Json::Value object = ParseJson(
        R"({"Title": "Bücher", "Number": 42, "Flag": true, "Null": null,
            "Yes": {"Value": true}, "No": {"Value": false}, "Text": {"Value": "true"}})");
    const struct {
        const char* name;
        const char16_t* text;
    } texts[] = {{"Title", u"Bücher"},
                 {"Number", u"42"},
                 {"Flag", u"true"},
                 {"Null", u""},
                 {"Missing", u""}};
    for (const auto& c : texts) {
        EXPECT_EQ(GetJsonWString(object, c.name), c.text) << c.name;
    }
    EXPECT_EQ(GetJsonWString(ParseJson("[]"), "Title"), u"");

    EXPECT_TRUE(GetJsonValueBool(object["Yes"]));
    EXPECT_FALSE(GetJsonValueBool(object["No"]));
    EXPECT_FALSE(GetJsonValueBool(object["Missing"]));
    EXPECT_FALSE(GetJsonValueBool(ParseJson("[]")));
    EXPECT_THROW(GetJsonValueBool(object["Text"]), Json::LogicError);
}

// Both values need more than 32 bits. The second is odd and above the range where a double holds
// every integer exactly, so a correct result shows it is never passed through a double.
TEST_F(JsonValueReadersTest, IntegersAre64Bit) {
    const Json::Value object = ParseJson(
        R"({"Uri": 4294967301, "Negative": -5, "Real": 12.0, "Text": "12",
            "Revision": {"Value": 9007199254740993}})");
    EXPECT_EQ(GetJsonIntAsWString(object, "Uri", u""), u"4294967301");
    EXPECT_EQ(GetJsonIntAsWString(object, "Negative", u"0"), u"-5");
    // A real with no fractional part comes out as integer text.
    EXPECT_EQ(GetJsonIntAsWString(object, "Real", u""), u"12");
    EXPECT_EQ(GetJsonValueInt64AsWString(object["Revision"], u"0"), u"9007199254740993");
    EXPECT_EQ(GetJsonInt(object, "Uri", 0), 4294967301LL);
    EXPECT_EQ(GetJsonInt(object, "Negative", 0), -5);
    EXPECT_EQ(GetJsonInt(object, "Missing", -1), -1);
    EXPECT_EQ(GetJsonInt(ParseJson("[]"), "Uri", -1), -1);
}

// A missing member throws whatever fallback is given, and so does numeric text: the fallback never
// stands in for a value that is absent.
TEST_F(JsonValueReadersTest, AnAbsentIntegerTextIsAConversionErrorWhateverTheDefault) {
    const Json::Value object = ParseJson(R"({"Text": "12", "Property": {}})");
    for (const char16_t* fallback : {u"", u"0"}) {
        EXPECT_THROW(GetJsonIntAsWString(object, "Uri", fallback), Json::LogicError);
        EXPECT_THROW(GetJsonValueInt64AsWString(object["Property"], fallback), Json::LogicError);
        EXPECT_THROW(GetJsonIntAsWString(ParseJson("[]"), "Uri", fallback), Json::LogicError);
    }
    EXPECT_THROW(GetJsonIntAsWString(object, "Text", u""), Json::LogicError);
    EXPECT_THROW(GetJsonInt(object, "Text", 0), Json::LogicError);
}

// Trimming works by position only. When the character 9 from the end is a dot, the last 9
// characters are dropped and Z is appended if asked. For example, "a.b.12345678" gives "a.b" plus
// "Z". A suffix of 8 or 10 characters is left alone, and the cut characters are never inspected.
TEST_F(JsonValueReadersTest, TheFractionSuffixIsCutByItsPosition) {
    const struct {
        const char16_t* text;
        bool appendZ;
        const char16_t* trimmed;
    } cases[] = {
        {u"2024-04-10T13:00:00.0000000Z", true, u"2024-04-10T13:00:00Z"},
        {u"2024-04-10T13:00:00.0000000Z", false, u"2024-04-10T13:00:00"},
        {u"2024-04-10T13:00:00.1234567Z", true, u"2024-04-10T13:00:00Z"},
        {u"2024-04-10T13:00:00Z", true, u"2024-04-10T13:00:00Z"},
        {u"no dot at all", true, u"no dot at all"},
        {u"a.b.12345678", true, u"a.bZ"},
        {u"a.12345678", false, u"a"},
        {u"a.1234567", true, u"a.1234567"},
        {u"a.123456789", true, u"a.123456789"},
        {u"", true, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimHprmDateFraction(c.text, c.appendZ), c.trimmed);
    }
}

// IsClear true, or a null or missing DateTime, gives empty text; otherwise the fraction is trimmed
// and Z kept. With normalise set, a year below 1000 loses its leading zero.
TEST_F(JsonValueReadersTest, DateObjectsGiveUtcTexts) {
    const struct {
        const char* json;
        bool normalise;
        const char16_t* text;
    } cases[] = {
        {R"({"DateTime": "2024-04-10T13:00:00.0000000Z", "IsClear": false})", false,
         u"2024-04-10T13:00:00Z"},
        {R"({"DateTime": "2024-04-10T13:00:00.0000000Z", "IsClear": false})", true,
         u"2024-04-10T13:00:00Z"},
        {R"({"DateTime": "2024-04-10T13:00:00.0000000Z", "IsClear": true})", false, u""},
        {R"({"DateTime": null})", true, u""},
        {R"({"IsClear": false})", true, u""},
        {R"({"DateTime": "2024-04-10T13:00:00Z"})", false, u"2024-04-10T13:00:00Z"},
        {R"({"DateTime": "0987-01-02T03:04:05.0000000Z"})", true, u"987-01-02T03:04:05Z"},
        // The hours that daylight saving time skips (spring) and repeats (autumn) in the
        // local zone: each UTC moment keeps its own text.
        {R"({"DateTime": "2024-03-31T01:30:00.0000000Z"})", true, u"2024-03-31T01:30:00Z"},
        {R"({"DateTime": "2024-10-27T00:30:00.0000000Z"})", true, u"2024-10-27T00:30:00Z"},
        {R"({"DateTime": "2024-10-27T01:30:00.0000000Z"})", true, u"2024-10-27T01:30:00Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonDateToUtcText(ParseJson(c.json), c.normalise), c.text) << c.json;
    }
}

// A null value throws a bare E_FAIL and logs the prop line. Without normalise, unreadable text is
// only trimmed; with it, the same text throws E_FAIL. A non-boolean IsClear throws a JSON
// LogicError.
TEST_F(JsonValueReadersTest, DatesThatCannotBeReadFail) {
    EXPECT_EQ(ThrownBareHResult([] { JsonDateToUtcText(Json::Value(), false); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Empty Json value passed in when trying to get prop: "));
    const Json::Value notADate = ParseJson(R"({"DateTime": "soon.0000000Z"})");
    EXPECT_EQ(JsonDateToUtcText(notADate, false), u"soonZ");
    EXPECT_EQ(ThrownBareHResult([&] { JsonDateToUtcText(notADate, true); }), E_FAIL);
    EXPECT_THROW(JsonDateToUtcText(ParseJson(R"({"DateTime": "x", "IsClear": "no"})"), false),
                 Json::LogicError);
}

// In January London equals UTC, while in July 12:00Z is 13:00. On 27 October both 00:30Z and
// 01:30Z give 01:30 local, so two different moments map to the same DATE.
TEST_F(JsonValueReadersTest, TheLastUpdateIsALocalDateInWholeSeconds) {
    const struct {
        const char* dateTime;
        DATE local;
    } cases[] = {
        {"2024-07-01T12:00:00.0000000Z", Date(2024, 7, 1, 13, 0, 0)},
        {"2024-01-15T08:30:00.0000000Z", Date(2024, 1, 15, 8, 30, 0)},
        {"2024-10-27T00:30:00.0000000Z", Date(2024, 10, 27, 1, 30, 0)},
        {"2024-10-27T01:30:00.0000000Z", Date(2024, 10, 27, 1, 30, 0)},
    };
    for (const auto& c : cases) {
        const Json::Value object =
            ParseJson(std::string(R"({"DateLastUpdated": {"DateTime": ")") + c.dateTime + "\"}}");
        EXPECT_EQ(GetDateLastUpdated(object), c.local) << c.dateTime;
    }
}

// A null value and a missing or null member write different lines, the latter containing "value
// 2". A cleared date and unreadable text both log "Failed to extract date".
TEST_F(JsonValueReadersTest, AMissingLastUpdateFailsWithItsLine) {
    const struct {
        const char* json;  // null: a null value
        const char* line;
    } cases[] = {
        {nullptr, "Empty Json value passed in when trying to get prop: DateLastUpdated"},
        {"{}", "Empty Json value 2 passed in when trying to get prop: DateLastUpdated"},
        {R"({"DateLastUpdated": null})",
         "Empty Json value 2 passed in when trying to get prop: DateLastUpdated"},
        {R"({"DateLastUpdated": {"DateTime": "2024-07-01T12:00:00Z", "IsClear": true}})",
         "Failed to extract date: DateLastUpdated"},
        {R"({"DateLastUpdated": {"DateTime": "not a date"}})",
         "Failed to extract date: DateLastUpdated"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so lines from earlier cases cannot satisfy the check.
        testsupport::LogCapture log;
        const Json::Value object = c.json == nullptr ? Json::Value() : ParseJson(c.json);
        EXPECT_EQ(ThrownBareHResult([&] { GetDateLastUpdated(object); }), E_FAIL) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
}

// The fake clock starts at 13:00 local on 2024-04-10. Advancing by 90'000 moves the time 1 minute
// 30 seconds, so Advance takes milliseconds.
TEST_F(JsonValueReadersTest, TheCurrentTimeComesFromTheClock) {
    testsupport::FakeClock clock;
    EXPECT_EQ(GetCurrentVariantTime(), Date(2024, 4, 10, 13, 0, 0));
    clock.Advance(90'000);
    EXPECT_EQ(GetCurrentVariantTime(), Date(2024, 4, 10, 13, 1, 30));
}

}  // namespace
