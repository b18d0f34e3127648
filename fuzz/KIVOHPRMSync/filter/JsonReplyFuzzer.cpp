// ServiceAPI reply bodies through the JSON bridge and the filter's JSON value readers. The body
// is read as a reply's text (UTF-8) and parsed: a body that does not parse fails with the
// reader's message, one that does writes back to JSON that parses to the same value. Every
// reader, applied to the reply, its results and their members with the names of the replies'
// shapes, gives a value or fails cleanly: JsonCpp's Json::LogicError for a member of another
// type, E_FAIL for a date that cannot be read, std::range_error for a text that is not UTF-8;
// never another exception. A normalised date reads back as itself. Any text put in a JSON
// string with EscapeJsonString parses back to the text.

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "KIVOHPRMSync/filter/JsonEscape.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "fuzz/support/FuzzCheck.h"
#include "fuzz/support/FuzzText.h"
#include "platform/WinTypes.h"
#include "platform/text/CodePage.h"

namespace {

using fuzzsupport::Completes;
using fuzzsupport::Printable;

// The member names of the replies' shapes.
constexpr const char* kNames[] = {"Results",  "HasMoreItems", "Uri",        "Value",
                                  "DateTime", "IsClear",      "NameString", "DateLastUpdated"};
// How many results, and members of each, the readers are applied to.
constexpr Json::ArrayIndex kMostResults = 8;
constexpr std::size_t kMostMembers = 8;

bool IsUtf8(const std::string& text) {
    std::u16string unused;
    return platform::TryUtf8ToUtf16(text, unused);
}

// Whether a text or a member name anywhere in `value` is not UTF-8 (JsonCpp makes one of a
// lone surrogate's escape).
bool HoldsInvalidUtf8(const Json::Value& value) {
    if (value.isString()) {
        return !IsUtf8(value.asString());
    }
    if (value.isObject()) {
        for (auto member = value.begin(); member != value.end(); ++member) {
            if (!IsUtf8(member.name()) || HoldsInvalidUtf8(*member)) {
                return true;
            }
        }
    }
    if (value.isArray()) {
        for (const Json::Value& element : value) {
            if (HoldsInvalidUtf8(element)) {
                return true;
            }
        }
    }
    return false;
}

bool Parse(const std::u16string& text, Json::Value& root, std::string& errors) {
    Json::Reader reader;
    bool parsed = false;
    Completes<>("ParseWideJson", [&] { parsed = ParseWideJson(reader, text, root); });
    errors = reader.getFormattedErrorMessages();
    return parsed;
}

std::string Write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

// Parses the reply; a value that parses writes back to JSON that parses to the same value.
bool CheckBridge(const std::u16string& text, Json::Value& root) {
    std::string errors;
    if (!Parse(text, root, errors)) {
        LS_FUZZ_CHECK(!errors.empty(), "a reply refused without a message");
        return false;
    }
    const std::string written = Write(root);
    Json::Value again;
    LS_FUZZ_CHECK(Parse(platform::Utf8ToUtf16(written), again, errors),
                  "the value written back does not parse: " + errors + "\n" + Printable(written));
    // JsonCpp writes a text that is not UTF-8 with a replacement character.
    LS_FUZZ_CHECK(again == root || HoldsInvalidUtf8(root),
                  "the value written back parses otherwise: " + Printable(written));
    return true;
}

// A normalised date has the filter's UTC form and, with a year of four digits, normalises to
// itself.
void CheckNormalisedDate(const CStdStr& text) {
    const std::string shown = platform::Utf16ToUtf8(text);
    const std::size_t dash = shown.find('-');
    LS_FUZZ_CHECK(dash != std::string::npos && shown.size() == dash + 16 &&
                      shown.substr(dash).find_first_not_of("0123456789-T:Z") == std::string::npos &&
                      shown.ends_with('Z') && shown[dash + 6] == 'T',
                  "a normalised date " + Printable(shown));
    if (dash != 4) {
        return;
    }
    Json::Value date;
    date["DateTime"] = shown;
    CStdStr again;
    Completes<>("JsonDateToUtcText of a normalised date",
                [&] { again = JsonDateToUtcText(date, true); });
    LS_FUZZ_CHECK(again == text,
                  "the normalised date " + shown + " normalises to " + Printable(again));
}

// Every reader on `value`, with every name.
void CheckReaders(const Json::Value& value) {
    CStdStr text;
    for (const char* name : kNames) {
        Completes<>("FindJsonMember", [&] {
            FindJsonMember(value, name);
            JsonMember(value, name);
        });
        Completes<Json::LogicError, std::range_error>("GetJsonWString",
                                                      [&] { text = GetJsonWString(value, name); });
        Completes<Json::LogicError>("GetJsonIntAsWString",
                                    [&] { text = GetJsonIntAsWString(value, name, u"7"); });
        Completes<Json::LogicError>("GetJsonInt", [&] { GetJsonInt(value, name, 7); });
    }
    Completes<Json::LogicError>("GetJsonValueBool", [&] { GetJsonValueBool(value); });
    Completes<Json::LogicError>("GetJsonValueInt64AsWString",
                                [&] { text = GetJsonValueInt64AsWString(value, u""); });
    for (const bool normalise : {false, true}) {
        if (Completes<HRESULT, Json::LogicError, std::range_error>(
                "JsonDateToUtcText", [&] { text = JsonDateToUtcText(value, normalise); })) {
            Completes<>("TrimHprmDateFraction", [&] { TrimHprmDateFraction(text, true); });
            if (normalise && !text.empty()) {
                CheckNormalisedDate(text);
            }
        }
    }
    Completes<HRESULT, Json::LogicError, std::range_error>("GetDateLastUpdated",
                                                           [&] { GetDateLastUpdated(value); });
}

// The readers on the reply, on each of its first results, and on the first members of both.
void CheckAllReaders(const Json::Value& root) {
    std::vector<const Json::Value*> objects{&root};
    const Json::Value& results = JsonMember(root, "Results");
    for (Json::ArrayIndex i = 0; results.isArray() && i < results.size() && i < kMostResults; ++i) {
        objects.push_back(&results[i]);
    }
    for (const Json::Value* object : objects) {
        CheckReaders(*object);
        if (!object->isObject()) {
            continue;
        }
        std::size_t count = 0;
        for (auto member = object->begin(); member != object->end() && count < kMostMembers;
             ++member, ++count) {
            CheckReaders(*member);
        }
    }
}

void CheckEscape(const std::u16string& text) {
    const std::u16string json = u"\"" + EscapeJsonString(text) + u"\"";
    Json::Value value;
    std::string errors;
    LS_FUZZ_CHECK(Parse(json, value, errors) && value.isString(),
                  "the escaped text does not parse: " + errors + "\n" + Printable(json));
    CStdStr back;
    Completes<>("AsWString of an escaped text", [&] { back = AsWString(value); });
    // The text goes in as a CStdStr, which ends it at a NUL.
    LS_FUZZ_CHECK(back == fuzzsupport::UpToNul(text),
                  "the escaped text " + Printable(json) + " reads back as " + Printable(back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A reply's text, as the request gives it: its bytes read as UTF-8.
    const std::u16string text =
        platform::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    Json::Value root;
    if (CheckBridge(text, root)) {
        CheckAllReaders(root);
    }
    CheckEscape(text);
    return 0;
}
