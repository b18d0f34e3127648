#pragma once
// Readers of the typed members of ServiceAPI JSON replies.
//
// Shapes: a search or object reply holds "Results" (an array of objects) and "HasMoreItems";
// an object holds "Uri" (an integer) and one member per requested property; a property is an
// object whose "Value" holds a string, boolean or number; a date is an object with
// "DateTime" (ISO-8601 UTC text, possibly with a seven-digit fraction before "Z") and
// "IsClear"; a reference has "NameString" and "Uri"; an error reply holds "ResponseStatus"
// with "ErrorCode" and "Message".
//
// A member is looked up with FindJsonMember, so a value that is not an object (such as the
// reply "[]") has no members instead of failing. Conversions of present members follow
// JsonCpp, whose exceptions (Json::LogicError) reach the caller.

#include <json/json.h>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"

// The member `name` of `object`; null when `object` is not an object or has no such member.
const Json::Value* FindJsonMember(const Json::Value& object, const char* name);
// The member `name` of `object`, or a null value where FindJsonMember finds none.
const Json::Value& JsonMember(const Json::Value& object, const char* name);
// The one element of the reply's "Results"; null when that is not an array of exactly one.
const Json::Value* SingleResult(const Json::Value& reply);
// The reply's "Results" as a listing reads it: an array of objects (an absent or null member
// lists nothing). Any other value is no listing: an error line and E_FAIL thrown, so that the
// folder fails instead of reading as empty.
const Json::Value& ListedResults(const Json::Value& reply);
// True when every text of the listed `object` (member names too) is UTF-8, so that it converts.
// Otherwise an error line naming it (`kind` and its "Uri") and false: the listing passes over
// it instead of failing with it. JsonCpp makes such a text of a lone surrogate's escape.
bool HasConvertibleTexts(const Json::Value& object, const char* kind);

// The member as text (AsWString); "" when absent.
CStdStr GetJsonWString(const Json::Value& object, const char* name);
// The property's "Value" as a boolean; false when absent.
bool GetJsonValueBool(const Json::Value& property);
// The member as a 64-bit integer in decimal. An absent member is read as `defaultText` made a
// JSON string, which never converts: the conversion error is raised whatever the default.
CStdStr GetJsonIntAsWString(const Json::Value& object, const char* name,
                            const CStdStr& defaultText);
// GetJsonIntAsWString of the property's "Value".
CStdStr GetJsonValueInt64AsWString(const Json::Value& property, const CStdStr& defaultText);
// The member as a 64-bit integer; `defaultValue` when absent.
LONGLONG GetJsonInt(const Json::Value& object, const char* name, LONGLONG defaultValue);
// `value` as JsonCpp's compact text in UTF-16, without the closing line feed.
CStdStr CompactJsonText(const Json::Value& value);

// The UTC text of a date object: "" when "DateTime" is absent or null or "IsClear" is true;
// otherwise "DateTime" without its seven-digit fraction (TrimHprmDateFraction, "Z" kept).
// With `normalise`, the text is rewritten as "%hu-%.2hu-%.2huT%.2hu:%.2hu:%.2huZ" (the same
// moment). A null `date` and a text that is no date are error lines and E_FAIL thrown.
CStdStr JsonDateToUtcText(const Json::Value& date, bool normalise);
// The object's "DateLastUpdated" as a local DATE in whole seconds. A null object, a missing,
// null, cleared or unreadable date are error lines and E_FAIL thrown.
DATE GetDateLastUpdated(const Json::Value& object);
// The current UTC time as a DATE; E_INVALIDARG thrown when it has no DATE form.
DATE GetCurrentVariantTime();
// `text` without the ServiceAPI's fraction suffix: when its last "." stands 9 characters
// before the end (".0000000Z"), the text before it, followed by "Z" with `appendZ`;
// otherwise `text` unchanged.
CStdStr TrimHprmDateFraction(const CStdStr& text, bool appendZ);
