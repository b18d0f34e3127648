// The database endpoint.

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {

ScriptedHttpReply ReadDatabase(const FakeServiceCall& call) {
    const FakeDatabase& database = call.model.database;
    // Only these names can be answered. The two optional values are offered only when the model
    // sets them.
    std::map<std::string, Json::Value> values = {
        {"DatabaseId", database.id},
        {"DatabaseName", database.name},
        {"DatabaseDocumentsOnlyWithinFolders", database.documentsOnlyWithinFolders},
    };
    if (database.closedContainer) {
        values["DatabaseClosedContainer"] = *database.closedContainer;
    }
    if (database.fileIntoClosedContainers) {
        values["DatabaseFileIntoClosedContainers"] = *database.fileIntoClosedContainers;
    }
    Json::Value object(Json::objectValue);
    object["TrimType"] = "Database";
    // Requested names that are not in the table are skipped silently. TrimType is always present,
    // even when nothing is requested.
    for (const std::string& name : SplitPropertyList(call.request.Query("properties"))) {
        const auto value = values.find(name);
        if (value != values.end()) {
            object[name] = JsonPropertyValue(value->second);
        }
    }
    Json::Value results(Json::arrayValue);
    results.append(std::move(object));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace fakeservice
