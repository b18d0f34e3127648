// The JSON post to the record endpoint, which sets properties of one record.

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

// The uri of a JSON number or decimal text; 0 for anything else.
std::int64_t UriOfJson(const Json::Value& value) {
    if (value.isIntegral()) {
        return value.asInt64();
    }
    return value.isString() ? UriOfText(value.asString()) : 0;
}

}  // namespace

// The Content-Type decides the handler: multipart posts go to the form handler, url-encoded ones
// to the service action, and anything containing application/json anywhere in the header, such as
// with a charset, is parsed here; the rest get 415.
ScriptedHttpReply PostRecord(const FakeServiceCall& call) {
    if (call.request.Header("Content-Type").starts_with("multipart/form-data")) {
        return PostRecordForm(call);
    }
    if (call.request.Header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
        return PostServiceAction(call);
    }
    if (call.request.Header("Content-Type").find("application/json") == std::string::npos) {
        return ErrorReply(415, "UnsupportedMediaType",
                          "The fake takes JSON, multipart and form record posts only");
    }
    Json::Value body;
    Json::Reader reader;
    if (!reader.parse(call.request.body, body) || !body.isObject()) {
        return ErrorReply(400, "SerializationException", "The body is not a JSON object");
    }
    // A Uri that is neither a number nor decimal text becomes 0 and so is reported as an unknown
    // record unless the model holds uri 0.
    const std::int64_t uri = UriOfJson(body["Uri"]);
    const auto record = call.model.records.find(uri);
    if (record == call.model.records.end()) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find record " + JsonText(body["Uri"]));
    }
    // Steps run in order, fields, assignee, access control list, then move, and each refusal
    // returns at once; changes from earlier steps stay in the model.
    if (auto refused = UpdateRecordFields(record->second, body)) {
        return *refused;
    }
    // An empty string clears the assignee; any other value is looked up as a location by its text
    // and stored as a Location reference.
    if (body.isMember("RecordAssignee") && body["RecordAssignee"] == "") {
        record->second.properties.erase("RecordAssignee");
    } else if (body.isMember("RecordAssignee")) {
        const FakeLocation* assignee = call.model.FindLocation(body["RecordAssignee"].asString());
        if (assignee == nullptr) {
            return ErrorReply(400, "ApplicationException",
                              "Unable to find location " + body["RecordAssignee"].asString());
        }
        record->second.properties["RecordAssignee"] =
            JsonReference("Location", assignee->uri, assignee->name);
    }
    if (body.isMember("RecordAssignee")) {
        // As the service: the record saved with its assignee has a later update time.
        FakeRecord& saved = record->second;
        // The dates compare as text; if the upload stamp is not later than the stored date, the
        // record moves one second past it, so the update time always advances, also when the
        // assignee is cleared.
        const std::string stamp = call.model.UploadStamp();
        saved.dateLastUpdated =
            stamp > saved.dateLastUpdated ? stamp : OneSecondAfter(saved.dateLastUpdated);
    }
    if (body.isMember("AccessControlList")) {
        if (!body["AccessControlList"].isObject()) {
            return ErrorReply(400, "ApplicationException", "The access control list is not valid");
        }
        record->second.properties["AccessControlList"] = body["AccessControlList"];
    }
    if (body.isMember("RecordContainer")) {
        if (auto refused = MoveRecord(call.model, record->second, body["RecordContainer"])) {
            return *refused;
        }
    }
    Json::Value results(Json::arrayValue);
    // The reply uses Object, not Answer, so EnabledCommandIds is not computed for it.
    results.append(call.model.Object("Record", uri, call.request.QueryList("properties")));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace fakeservice
