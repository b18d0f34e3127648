// Deletes of records (the service's own and a soft-delete endpoint) and the removals they
// leave in their containers.

#include "fakeservice/FakeServiceCheckoutRule.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

constexpr std::string_view kUriTerm = "uri:";
constexpr std::string_view kAfterOpen = "{ContentRemovals_AfterThisDate:";

}  // namespace

// Checks run in order: the body must be exactly the delete-contents form, the record must exist,
// and DeletionRefusal must return empty text before Remove changes the model.
ScriptedHttpReply DeleteRecord(const FakeServiceCall& call) {
    const std::int64_t uri = UriOfText(call.params.at("uri"));
    if (call.request.body != "DeleteRecordDeleteContents=true") {
        return ErrorReply(400, "ArgumentException", "Unexpected delete body");
    }
    if (!call.model.records.contains(uri)) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find record " + call.params.at("uri"));
    }
    // The service refuses as it does every failure of its own: a 500 with its error.
    if (const std::string refusal = DeletionRefusal(call.model, call.model.records.at(uri));
        !refusal.empty()) {
        return ErrorReply(500, "ApplicationException", refusal);
    }
    call.model.Remove(uri);
    return JsonReply(JsonResults(Json::Value(Json::arrayValue)));
}

// The model's canned reply body is returned whatever the request holds.
ScriptedHttpReply SoftDeleteRecord(const FakeServiceCall& call) {
    ScriptedHttpReply reply;
    reply.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    reply.body = call.model.softDeleteReply;
    return reply;
}

bool IsContentRemovalsRead(const FakeServiceRequest& request) {
    // Only an exact properties value of ContentRemovals matches; a list with other names does not.
    return request.Query("properties") == "ContentRemovals";
}

ScriptedHttpReply ReadContentRemovals(const FakeServiceCall& call) {
    const std::string query = call.request.Query("q");
    const std::string parameters = call.request.Query("customFieldParameters");
    // The query must be shaped as uri:<n> for records with raw values and a single braced
    // after-date parameter; any other read is refused with 400.
    if (!query.starts_with(kUriTerm) || call.request.Query("trimType") != "Record" ||
        call.request.Query("propertyValue") != "Raw" || !parameters.starts_with(kAfterOpen) ||
        !parameters.ends_with("}")) {
        return ErrorReply(400, "ArgumentException", "The fake reads ContentRemovals only");
    }
    const std::int64_t container = UriOfText(query.substr(kUriTerm.size()));
    // The slice drops the opening text and the closing brace: from
    // {ContentRemovals_AfterThisDate:X} it passes X to DateKey; the checks above ensure both ends
    // exist.
    const std::string_view after =
        DateKey(std::string_view(parameters)
                    .substr(kAfterOpen.size(), parameters.size() - kAfterOpen.size() - 1));
    Json::Value results(Json::arrayValue);
    // An unknown container gives an empty results array, not an error; a known one answers with
    // every removal from it strictly later than the date, in the order the removals are stored.
    if (call.model.records.contains(container)) {
        Json::Value removed(Json::arrayValue);
        for (const FakeRemoval& removal : call.model.removals) {
            if (removal.container == container && DateKey(removal.time) > after) {
                removed.append(Json::Int64{removal.uri});
            }
        }
        Json::Value result(Json::objectValue);
        result["TrimType"] = "Record";
        result["Uri"] = Json::Int64{container};
        result["ContentRemovals"] = std::move(removed);
        results.append(std::move(result));
    }
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace fakeservice
