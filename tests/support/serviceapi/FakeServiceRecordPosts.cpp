// The JSON post to the record endpoint, which sets properties of one record.

#include "platform/net/HttpText.h"
#include "tests/support/serviceapi/FakeServiceReplies.h"
#include "tests/support/serviceapi/FakeServiceRoutes.h"

namespace testsupport {
namespace {

// The uri of a JSON number or decimal text; 0 for anything else.
std::int64_t UriOfJson(const Json::Value& value) {
    if (value.isIntegral()) {
        return value.asInt64();
    }
    return value.isString() ? UriOfText(value.asString()) : 0;
}

// The location that an assignee text names: a location uri, a login name or a formatted name
// (letter case aside); null when none does.
const FakeLocation* FindAssignee(const FakeModel& model, const std::string& text) {
    const auto byUri = model.locations.find(UriOfText(text));
    if (byUri != model.locations.end()) {
        return &byUri->second;
    }
    for (const auto& [uri, location] : model.locations) {
        if (platform::EqualsAsciiNoCase(location.loginName, text) ||
            platform::EqualsAsciiNoCase(location.name, text)) {
            return &location;
        }
    }
    return nullptr;
}

}  // namespace

ScriptedHttpReply PostRecord(const FakeServiceCall& call) {
    if (call.request.Header("Content-Type").find("application/json") == std::string::npos) {
        return ErrorReply(415, "UnsupportedMediaType", "The fake takes JSON record posts only");
    }
    Json::Value body;
    Json::Reader reader;
    if (!reader.parse(call.request.body, body) || !body.isObject()) {
        return ErrorReply(400, "SerializationException", "The body is not a JSON object");
    }
    const std::int64_t uri = UriOfJson(body["Uri"]);
    const auto record = call.model.records.find(uri);
    if (record == call.model.records.end()) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find record " + JsonText(body["Uri"]));
    }
    if (body.isMember("RecordAssignee")) {
        const FakeLocation* assignee = FindAssignee(call.model, body["RecordAssignee"].asString());
        if (assignee == nullptr) {
            return ErrorReply(400, "ApplicationException",
                              "Unable to find location " + body["RecordAssignee"].asString());
        }
        record->second.properties["RecordAssignee"] =
            JsonReference("Location", assignee->uri, assignee->name);
    }
    if (body.isMember("AccessControlList")) {
        record->second.properties["AccessControlList"] = body["AccessControlList"];
    }
    if (body.isMember("RecordContainer")) {
        if (auto refused = MoveRecord(call.model, record->second, body["RecordContainer"])) {
            return *refused;
        }
    }
    Json::Value results(Json::arrayValue);
    results.append(call.model.Object("Record", uri, {}));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace testsupport
