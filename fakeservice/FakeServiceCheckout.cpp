// The service actions of the record endpoint, posted as a form: check-out and its undoing.

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

// A missing property reads as not checked out.
bool IsCheckedOut(const FakeRecord& record) {
    const auto flag = record.properties.find("RecordIsCheckedOut");
    return flag != record.properties.end() && flag->second["Value"].asBool();
}

}  // namespace

ScriptedHttpReply PostServiceAction(const FakeServiceCall& call) {
    std::string action;
    std::string uriText;
    int fields = 0;
    // Every field is counted, repeats and unknown names included, and only the first
    // ServiceActions and the first Uri are kept. Exactly those two fields, each once and
    // non-empty, pass the check below.
    for (const auto& [name, value] : DecodeFormFields(call.request.body)) {
        ++fields;
        if (name == "ServiceActions" && action.empty()) {
            action = value;
        } else if (name == "Uri" && uriText.empty()) {
            uriText = value;
        }
    }
    if (fields != 2 || action.empty() || uriText.empty()) {
        return ErrorReply(400, "ApplicationException",
                          "Expected the fields ServiceActions and Uri, once each");
    }
    const auto found = call.model.records.find(UriOfText(uriText));
    if (found == call.model.records.end()) {
        return ErrorReply(404, "ApplicationException", "Unable to find record " + uriText);
    }
    FakeRecord& record = found->second;
    if (action == "Checkout") {
        if (IsCheckedOut(record)) {
            return ErrorReply(400, "ApplicationException", "The record is already checked out");
        }
        // The current user must exist as a location, because the check-out names it as holder.
        const auto user = call.model.locations.find(call.model.currentUser);
        if (user == call.model.locations.end()) {
            return ErrorReply(401, "ApplicationException", "No user is signed in");
        }
        record.properties["RecordIsCheckedOut"] = JsonPropertyValue(true);
        record.properties["RecordCheckedOutTo"] =
            JsonReference("Location", user->second.uri, user->second.name);
    } else if (action == "UndoCheckout") {
        if (!IsCheckedOut(record)) {
            return ErrorReply(400, "ApplicationException", "The record is not checked out");
        }
        record.properties["RecordIsCheckedOut"] = JsonPropertyValue(false);
        // Undoing drops the holder along with clearing the flag.
        record.properties.erase("RecordCheckedOutTo");
    } else {
        return ErrorReply(400, "ApplicationException", "Unknown service action " + action);
    }
    // The change moves the record's own dateLastUpdated forward with OneSecondAfter rather than
    // taking a stamp from the model's clock.
    record.dateLastUpdated = OneSecondAfter(record.dateLastUpdated);
    Json::Value results(Json::arrayValue);
    // The reply lists the changed record with no properties requested.
    results.append(call.model.Object("Record", record.uri, {}));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace fakeservice
