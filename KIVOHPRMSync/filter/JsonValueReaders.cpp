/*
 * Reads typed values out of parsed ServiceAPI replies. FindJsonMember is the lookup the other
 * readers build on, so a value that is not an object yields no member instead of a JsonCpp error,
 * and JsonMember turns that into the shared null value. The date readers chain: JsonDateToUtcText
 * trims the fraction with TrimHprmDateFraction and may normalise through LSSyncHelper, and
 * GetDateLastUpdated turns that text into a local DATE and passes it through SYSTEMTIME.
 */
#include "KIVOHPRMSync/filter/JsonValueReaders.h"

#include <cstring>
#include <functional>
#include <string>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "KIVOCommon/filter/LSSyncHelper.h"
#include "platform/LastError.h"
#include "platform/system/Clock.h"
#include "platform/text/CodePage.h"
#include "platform/text/FileTimeConvert.h"
#include "platform/text/OleDate.h"

namespace {

// The width of the ServiceAPI's fraction suffix ".0000000Z".
constexpr size_t kFractionSuffixWidth = 9;

// Logs the message with the property name after it and throws a bare E_FAIL; callers pass "" where
// no property applies.
[[noreturn]] void FailDate(const char* message, const char* property) {
    LS_LOG_ERROR << message << property;
    throw E_FAIL;
}

// The moment of a UTC date text, rewritten in the filter's UTC form. The text is read as UTC
// and written as UTC, without a detour through local time: in the hour that a change from
// daylight saving time repeats, local time names two moments.
CStdStr NormaliseUtcText(const CStdStr& text) {
    _variant_t date;
    CStdStr normalised;
    if (LSSyncHelper::UtcTextToLocalVariant(false, date, text)) {
        normalised = LSSyncHelper::ReceiptDateToSharePointString(date.date);
    }
    // A failed read and an empty rewrite both leave `normalised` empty, so this one check covers
    // both.
    if (normalised.empty()) {
        LS_LOG_ERROR << "Failed to normalise date: " << text;
        throw E_FAIL;
    }
    return normalised;
}

}  // namespace

const Json::Value* FindJsonMember(const Json::Value& object, const char* name) {
    // JsonCpp's find may only be called on an object or null, so this check keeps arrays and
    // scalars, such as the reply "[]", from raising and makes them read as having no members.
    if (!object.isObject()) {
        return nullptr;
    }
    // find with a begin and end pointer looks the name up without inserting a member, as
    // operator[] would.
    return object.find(name, name + std::strlen(name));
}

const Json::Value& JsonMember(const Json::Value& object, const char* name) {
    const Json::Value* member = FindJsonMember(object, name);
    // The null singleton is static, so the returned reference stays valid after the call; callers
    // test isNull instead of a pointer.
    return member != nullptr ? *member : Json::Value::nullSingleton();
}

const Json::Value* SingleResult(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    // For example, Results [{...}] gives its element; [], two elements or a non-array give null.
    return results.isArray() && results.size() == 1 ? &results[0] : nullptr;
}

const Json::Value& ListedResults(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    // An absent member arrives here as the null singleton as well, so absent and explicit null
    // both list nothing.
    if (results.isNull()) {
        return results;
    }
    bool listing = results.isArray();
    // The loop stops at the first element that is not an object; an empty array passes and lists
    // nothing.
    for (Json::ArrayIndex i = 0; listing && i < results.size(); ++i) {
        listing = results[i].isObject();
    }
    if (!listing) {
        LS_LOG_ERROR << "The reply's Results is not an array of objects";
        throw E_FAIL;
    }
    return results;
}

bool HasConvertibleTexts(const Json::Value& object, const char* kind) {
    std::u16string unused;
    const auto convertible = [&](const std::string& text) {
        // The converted text lands in a scratch buffer that is never read; only whether conversion
        // succeeds matters.
        return platform::TryUtf8ToUtf16(text, unused);
    };
    // Held in a std::function so that the lambda can call itself through the reference it
    // captures.
    const std::function<bool(const Json::Value&)> holdsOnlyUtf8 = [&](const Json::Value& value) {
        if (value.isString()) {
            return convertible(value.asString());
        }
        for (auto member = value.begin(); member != value.end(); ++member) {
            // Member names are checked only for objects. Numbers, booleans and null have no
            // members, so the loop does nothing and they pass.
            if ((value.isObject() && !convertible(member.name())) || !holdsOnlyUtf8(*member)) {
                return false;
            }
        }
        return true;
    };
    if (holdsOnlyUtf8(object)) {
        return true;
    }
    const Json::Value& uri = JsonMember(object, "Uri");
    // The record is named by its Uri only when that is an integer; otherwise by "?".
    LS_LOG_ERROR << kind << " " << (uri.isIntegral() ? std::to_string(uri.asInt64()) : "?")
                 << " skipped: it holds text that cannot be converted";
    return false;
}

CStdStr GetJsonWString(const Json::Value& object, const char* name) {
    const Json::Value* member = FindJsonMember(object, name);
    return member != nullptr ? AsWString(*member) : CStdStr();
}

bool GetJsonValueBool(const Json::Value& property) {
    const Json::Value* value = FindJsonMember(property, "Value");
    return value != nullptr && value->asBool();
}

CStdStr GetJsonIntAsWString(const Json::Value& object, const char* name,
                            const CStdStr& defaultText) {
    const Json::Value* member = FindJsonMember(object, name);
    const Json::Value value =
        member != nullptr ? *member : Json::Value(platform::Utf16ToUtf8(defaultText));
    // std::to_string writes plain decimal; asInt64 truncates a fractional number, so 3.7 gives
    // "3".
    return CStdStr(std::to_string(value.asInt64()));
}

CStdStr GetJsonValueInt64AsWString(const Json::Value& property, const CStdStr& defaultText) {
    return GetJsonIntAsWString(property, "Value", defaultText);
}

LONGLONG GetJsonInt(const Json::Value& object, const char* name, LONGLONG defaultValue) {
    const Json::Value* member = FindJsonMember(object, name);
    return member != nullptr ? member->asInt64() : defaultValue;
}

CStdStr JsonDateToUtcText(const Json::Value& date, bool normalise) {
    // A null date fails before any lookup; the empty property name leaves the log line ending at
    // the colon.
    if (date.isNull()) {
        FailDate("Empty Json value passed in when trying to get prop: ", "");
    }
    const Json::Value& dateTime = JsonMember(date, "DateTime");
    // An absent DateTime or a true IsClear means no date rather than an error; an absent IsClear
    // is the null singleton, whose asBool is false.
    if (dateTime.isNull() || JsonMember(date, "IsClear").asBool()) {
        return CStdStr();
    }
    // The "Z" is put back after the trim, so a text ending in ".1234567Z" loses only its fraction.
    const CStdStr text = TrimHprmDateFraction(AsWString(dateTime), true);
    return normalise ? NormaliseUtcText(text) : text;
}

DATE GetDateLastUpdated(const Json::Value& object) {
    constexpr const char* kProperty = "DateLastUpdated";
    if (object.isNull()) {
        FailDate("Empty Json value passed in when trying to get prop: ", kProperty);
    }
    const Json::Value& date = JsonMember(object, kProperty);
    if (date.isNull()) {
        FailDate("Empty Json value 2 passed in when trying to get prop: ", kProperty);
    }
    // The text stays unnormalised here; the true flag below makes the conversion yield local time.
    const CStdStr text = JsonDateToUtcText(date, false);
    _variant_t local;
    if (text.empty() || !LSSyncHelper::UtcTextToLocalVariant(true, local, text)) {
        FailDate("Failed to extract date: ", kProperty);
    }
    SYSTEMTIME time{};
    DATE whole = 0;
    // The round trip through SYSTEMTIME gives the whole-second DATE the header states.
    if (!VariantTimeToSystemTime(local.date, &time) || !SystemTimeToVariantTime(&time, &whole)) {
        LS_LOG_ERROR << "SystemTimeToVariantTime failed " << GetLastError();
        FailDate("Failed to extract date: ", kProperty);
    }
    return whole;
}

DATE GetCurrentVariantTime() {
    FILETIME now{};
    // GetSystemTimeAsFileTime is UTC, so this DATE is UTC, unlike GetDateLastUpdated's local one.
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME time{};
    DATE date = 0;
    if (!FileTimeToSystemTime(&now, &time) || !SystemTimeToVariantTime(&time, &date)) {
        LS_LOG_ERROR << "Failed to convert to variant date: "
                     << " err: " << GetLastError();
        throw E_INVALIDARG;
    }
    return date;
}

CStdStr TrimHprmDateFraction(const CStdStr& text, bool appendZ) {
    const size_t dot = text.rfind(u'.');
    // rfind takes the last dot anywhere in the text; only a dot exactly 9 units from the end
    // counts, so ".0000000Z" is cut while "Z" alone or a fraction of another width stays.
    if (dot == CStdStr::npos || text.size() - dot != kFractionSuffixWidth) {
        return text;
    }
    // The cut also removes the "Z", so with appendZ false the result ends at the seconds.
    CStdStr trimmed(text.substr(0, dot));
    if (appendZ) {
        trimmed += u'Z';
    }
    return trimmed;
}

CStdStr CompactJsonText(const Json::Value& value) {
    Json::FastWriter writer;
    // FastWriter writes UTF-8 ending in a line feed; the shared converter widens it to UTF-16 and
    // Trim drops that line feed.
    CStdStr text = GetUtf8Converter().from_bytes(writer.write(value));
    return text.Trim();
}
