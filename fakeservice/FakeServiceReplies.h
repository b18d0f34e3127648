#pragma once
// The ServiceAPI's reply shapes, written with JsonCpp, for the fake's endpoints.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fakeservice/ScriptedHttpReply.h"

namespace fakeservice {

// {"Value": value}
Json::Value JsonPropertyValue(Json::Value value);
// A JSON array of `texts`.
Json::Value JsonArray(const std::vector<std::string>& texts);
// {"DateTime": text with a seven-digit fraction, "IsClear": false} for a UTC text such as
// "2024-04-10T13:00:00Z" (a text with a fraction of its own keeps it), or without a fraction
// when `withFraction` is false; a cleared date for an empty text.
Json::Value JsonDate(const std::string& utcText, bool withFraction = true);
// {"TrimType": trimType, "Uri": uri, "NameString": name}; uris are JSON integers.
Json::Value JsonReference(const std::string& trimType, std::int64_t uri, const std::string& name);
// The envelope of a search or object request: {"Results": results, "TotalResults": n,
// "HasMoreItems": hasMore, "ResponseStatus": {}}.
Json::Value JsonResults(Json::Value results, bool hasMore = false);
// {"ResponseStatus": {"ErrorCode": code, "Message": message, "Errors": []}}
Json::Value JsonError(const std::string& code, const std::string& message);

// The compact text of `value`.
std::string JsonText(const Json::Value& value);
// A reply with `body` as "application/json; charset=utf-8".
ScriptedHttpReply JsonReply(const Json::Value& body, int status = 200);
// A reply with an HPRM error body (JsonError).
ScriptedHttpReply ErrorReply(int status, const std::string& code, const std::string& message);
// The reason phrase of a status the fake sends.
std::string ReasonOf(int status);

}  // namespace fakeservice
