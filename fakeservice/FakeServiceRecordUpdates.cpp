// A record post that renames a record or sets its edited fields.

#include <set>

#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

constexpr const char* kStringFieldType =
    "HP.HPTRIM.ServiceModel.TrimStringProperty, HP.HPTRIM.ServiceAPI.Model";

// The members that other parts of the post handle.
bool IsHandledElsewhere(const std::string& name) {
    static const std::set<std::string, std::less<>> kHandled = {
        "Uri", "RecordAssignee", "AccessControlList", "RecordContainer", "Fields"};
    return kHandled.contains(name);
}

}  // namespace

// Applies the post's text members to `record`. It returns an error reply at the first bad member,
// or nullopt when all are applied. Members handled before the bad one stay applied. "RecordTitle"
// sets the title. Any other member becomes a {"Value": ...} property. Members under "Fields"
// become typed field entries.
std::optional<ScriptedHttpReply> UpdateRecordFields(FakeRecord& record, const Json::Value& body) {
    for (const std::string& name : body.getMemberNames()) {
        if (IsHandledElsewhere(name)) {
            continue;
        }
        // A non-text member, such as a number or null, fails the whole post with a 400.
        if (!body[name].isString()) {
            return ErrorReply(400, "SerializationException", name + " is not a text");
        }
        if (name == "RecordTitle") {
            record.title = body[name].asString();
        } else {
            record.properties[name] = JsonPropertyValue(body[name]);
        }
    }
    // On a const Json::Value, a missing "Fields" member reads as null, so a post without Fields
    // simply ends here.
    const Json::Value& fields = body["Fields"];
    if (fields.isNull()) {
        return std::nullopt;
    }
    if (!fields.isObject()) {
        return ErrorReply(400, "SerializationException", "Fields is not an object");
    }
    for (const std::string& name : fields.getMemberNames()) {
        const Json::Value& value = fields[name]["Value"];
        if (!fields[name].isObject() || !value.isString()) {
            return ErrorReply(400, "SerializationException", "Field " + name + " has no Value");
        }
        // Each field is stored as {"__type": kStringFieldType, "Value": value} under
        // properties["Fields"][name]. This replaces an earlier entry of that name and keeps the
        // others.
        Json::Value field(Json::objectValue);
        field["__type"] = kStringFieldType;
        field["Value"] = value;
        record.properties["Fields"][name] = std::move(field);
    }
    return std::nullopt;
}

}  // namespace fakeservice
