// The object endpoint and the reply shape of each kind of object of the model.

#include <functional>

#include "tests/support/serviceapi/FakeServiceReplies.h"
#include "tests/support/serviceapi/FakeServiceRoutes.h"

namespace testsupport {
namespace {

// The typed fields of one kind of object as reply properties, by name; null when the object
// has none.
template <class Object>
using PropertyWriters =
    std::map<std::string, std::function<Json::Value(const FakeModel&, const Object&)>>;

// The map is a function-local static, built once on the first call and then shared by every later
// call.
const PropertyWriters<FakeRecordType>& RecordTypeWriters() {
    static const PropertyWriters<FakeRecordType> writers = {
        {"RecordTypeName",
         [](const FakeModel&, const FakeRecordType& type) { return JsonPropertyValue(type.name); }},
        {"RecordTypeLevel",
         [](const FakeModel&, const FakeRecordType& type) {
             return JsonPropertyValue(type.containerLevel);
         }},
        {"RecordTypeUsualBehaviour",
         [](const FakeModel&, const FakeRecordType& type) {
             return JsonPropertyValue(type.usualBehaviour);
         }},
    };
    return writers;
}

Json::Value RecordTypeReference(const FakeModel& model, std::int64_t uri) {
    const auto type = model.recordTypes.find(uri);
    // An unknown type uri still yields a reference, with an empty name, rather than null.
    const std::string name = type == model.recordTypes.end() ? "" : type->second.name;
    Json::Value reference = JsonReference("RecordType", uri, name);
    // The name is also set as a RecordTypeName property on the reference, beside what
    // JsonReference writes.
    reference["RecordTypeName"] = JsonPropertyValue(name);
    return reference;
}

Json::Value RecordReference(const FakeModel& model, std::int64_t uri) {
    // A uri of 0 means no container. Returning null makes Write leave RecordContainer out of the
    // reply.
    if (uri == 0) {
        return Json::Value();
    }
    const auto record = model.records.find(uri);
    return JsonReference("Record", uri, record == model.records.end() ? "" : record->second.title);
}

Json::Value ClassificationReference(const FakeModel& model, std::int64_t uri) {
    // As with containers, uri 0 means no classification, and the null result omits the property.
    if (uri == 0) {
        return Json::Value();
    }
    const auto classification = model.classifications.find(uri);
    return JsonReference(
        "Classification", uri,
        classification == model.classifications.end() ? "" : classification->second.name);
}

const PropertyWriters<FakeRecord>& RecordWriters() {
    // A request must use these keys exactly. Note that the last update is "DateLastUpdated", with
    // no Record prefix.
    static const PropertyWriters<FakeRecord> writers = {
        {"RecordTitle", [](const FakeModel&,
                           const FakeRecord& record) { return JsonPropertyValue(record.title); }},
        {"RecordNumber", [](const FakeModel&,
                            const FakeRecord& record) { return JsonPropertyValue(record.number); }},
        {"RecordRecordType",
         [](const FakeModel& model, const FakeRecord& record) {
             return RecordTypeReference(model, record.recordType);
         }},
        {"RecordContainer",
         [](const FakeModel& model, const FakeRecord& record) {
             return RecordReference(model, record.container);
         }},
        {"RecordClassification",
         [](const FakeModel& model, const FakeRecord& record) {
             return ClassificationReference(model, record.classification);
         }},
        {"RecordIsContainer",
         [](const FakeModel&, const FakeRecord& record) {
             return JsonPropertyValue(record.isContainer);
         }},
        {"RecordDateCreated",
         [](const FakeModel&, const FakeRecord& record) { return JsonDate(record.dateCreated); }},
        {"DateLastUpdated",
         [](const FakeModel&, const FakeRecord& record) {
             return JsonDate(record.dateLastUpdated);
         }},
    };
    return writers;
}

const PropertyWriters<FakeLocation>& LocationWriters() {
    static const PropertyWriters<FakeLocation> writers = {
        {"LocationFormattedName",
         [](const FakeModel&, const FakeLocation& location) {
             return JsonPropertyValue(location.name);
         }},
        {"LocationLogsInAs",
         [](const FakeModel&, const FakeLocation& location) {
             return JsonPropertyValue(location.loginName);
         }},
        {"LocationTypeOfLocation",
         [](const FakeModel&, const FakeLocation& location) {
             return JsonPropertyValue(location.type);
         }},
    };
    return writers;
}

const PropertyWriters<FakeClassification>& ClassificationWriters() {
    static const PropertyWriters<FakeClassification> writers = {
        {"ClassificationName",
         [](const FakeModel&, const FakeClassification& classification) {
             return JsonPropertyValue(classification.name);
         }},
    };
    return writers;
}

// The object `uri` of `objects` with the named properties it has; null when there is none.
template <class Object>
Json::Value Write(const FakeModel& model, const char* trimType,
                  const std::map<std::int64_t, Object>& objects, std::int64_t uri,
                  const PropertyWriters<Object>& writers,
                  const std::vector<std::string>& properties) {
    const auto found = objects.find(uri);
    // An unknown uri gives null, which ReadObject turns into a 404.
    if (found == objects.end()) {
        return Json::Value();
    }
    const Object& object = found->second;
    Json::Value written(Json::objectValue);
    // TrimType and Uri are always written, so even an empty property list yields an object with
    // these two keys.
    written["TrimType"] = trimType;
    written["Uri"] = Json::Int64{uri};
    for (const std::string& name : properties) {
        const auto stored = object.properties.find(name);
        const auto writer = writers.find(name);
        // A value stored in object.properties wins over a writer of the same name. That is how
        // RecordRevisionNumber and RecordAssignee appear without writers. A name with neither
        // source yields null.
        Json::Value value = stored != object.properties.end() ? stored->second
                            : writer != writers.end()         ? writer->second(model, object)
                                                              : Json::Value();
        // Null values are dropped, so a requested property without a value is absent from the
        // reply, not null.
        if (!value.isNull()) {
            written[name] = std::move(value);
        }
    }
    return written;
}

}  // namespace

Json::Value FakeModel::Object(std::string_view type, std::int64_t uri,
                              const std::vector<std::string>& properties) const {
    // Matching is exact and case-sensitive. Any other type name falls through to null.
    if (type == "Record") {
        return Write(*this, "Record", records, uri, RecordWriters(), properties);
    }
    if (type == "RecordType") {
        return Write(*this, "RecordType", recordTypes, uri, RecordTypeWriters(), properties);
    }
    if (type == "Location") {
        return Write(*this, "Location", locations, uri, LocationWriters(), properties);
    }
    if (type == "Classification") {
        return Write(*this, "Classification", classifications, uri, ClassificationWriters(),
                     properties);
    }
    return Json::Value();
}

ScriptedHttpReply ReadObject(const FakeServiceCall& call) {
    // at() throws std::out_of_range when the matched route's pattern does not supply the
    // parameter.
    const std::string& type = call.params.at("type");
    const std::string& uri = call.params.at("uri");
    Json::Value object = call.model.Object(type, UriOfText(uri),
                                           SplitPropertyList(call.request.Query("properties")));
    // Null covers both an unknown type and an unknown uri, so both get the same 404.
    if (object.isNull()) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find object " + type + " with uri " + uri);
    }
    // The single object is wrapped in a one-element results array.
    Json::Value results(Json::arrayValue);
    results.append(std::move(object));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace testsupport
