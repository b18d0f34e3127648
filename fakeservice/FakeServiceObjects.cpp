// The object endpoint and the reply shape of each kind of object of the model.

#include <algorithm>
#include <functional>

#include "fakeservice/FakeServiceMissingObject.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

// The typed fields of one kind of object as reply properties, by name; null when the object
// has none.
template <class Object>
using PropertyWriters =
    std::map<std::string, std::function<Json::Value(const FakeModel&, const Object&)>>;

// Built once, on the first call, as a function-local static; each entry maps a reply property name
// to a lambda reading one field of the record type, and Write looks names up here only when the
// object has no stored value of that name.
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
        {"RecordTypeContainerRule",
         [](const FakeModel&, const FakeRecordType& type) {
             // The inclusive flag picks between the two rule names, so a type with
             // containerLevelInclusive true answers "ByLevelInclusive" and any other "ByLevel".
             return JsonPropertyValue(type.containerLevelInclusive ? "ByLevelInclusive"
                                                                   : "ByLevel");
         }},
        {"DataEntryFormDefinition",
         [](const FakeModel&, const FakeRecordType& type) { return type.dataEntryForm; }},
    };
    return writers;
}

// Unlike the record and classification references this never returns null: a uri of 0 or one
// missing from recordTypes still yields a reference, with an empty name, and that name is repeated
// as a RecordTypeName property inside it.
Json::Value RecordTypeReference(const FakeModel& model, std::int64_t uri) {
    const auto type = model.recordTypes.find(uri);
    const std::string name = type == model.recordTypes.end() ? "" : type->second.name;
    Json::Value reference = JsonReference("RecordType", uri, name);
    reference["RecordTypeName"] = JsonPropertyValue(name);
    return reference;
}

Json::Value RecordReference(const FakeModel& model, std::int64_t uri) {
    // A uri of 0 stands for no record, so the writer gives null and Write leaves the property out;
    // a nonzero uri not in the model still gives a reference, with an empty title.
    if (uri == 0) {
        return Json::Value();
    }
    const auto record = model.records.find(uri);
    return JsonReference("Record", uri, record == model.records.end() ? "" : record->second.title);
}

Json::Value ClassificationReference(const FakeModel& model, std::int64_t uri) {
    // Same rule as for records: 0 gives null, and an unknown nonzero uri gives a reference with an
    // empty name.
    if (uri == 0) {
        return Json::Value();
    }
    const auto classification = model.classifications.find(uri);
    return JsonReference(
        "Classification", uri,
        classification == model.classifications.end() ? "" : classification->second.name);
}

// Writer table for records, consulted by Write and also listed in full by RecordPropertyNames, so
// a name added here appears both in replies and in the name list.
const PropertyWriters<FakeRecord>& RecordWriters() {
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
         [](const FakeModel& model, const FakeRecord& record) {
             // Both dates follow the model-wide datesWithFraction switch, so changing it alters
             // the date shape of every record at once.
             return JsonDate(record.dateCreated, model.datesWithFraction);
         }},
        {"DateLastUpdated",
         [](const FakeModel& model, const FakeRecord& record) {
             return JsonDate(record.dateLastUpdated, model.datesWithFraction);
         }},
        {"AllowedAccessControls",
         [](const FakeModel&, const FakeRecord& record) {
             return JsonArray(record.allowedAccessControls);
         }},
        {"RecordIsElectronic",
         [](const FakeModel&, const FakeRecord& record) {
             // Electronic means the record's optional document holds a value; no writer in this
             // table outputs the document itself.
             return JsonPropertyValue(record.document.has_value());
         }},
        {"RecordLastPartRecord",
         [](const FakeModel& model, const FakeRecord& record) {
             return RecordReference(model, record.lastPart);
         }},
        // Not checked out until a check-out stores the property.
        {"RecordIsCheckedOut",
         [](const FakeModel&, const FakeRecord&) { return JsonPropertyValue(false); }},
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

const PropertyWriters<FakeFieldDefinition>& FieldDefinitionWriters() {
    static const PropertyWriters<FakeFieldDefinition> writers = {
        {"FieldDefinitionName",
         [](const FakeModel&, const FakeFieldDefinition& definition) {
             return JsonPropertyValue(definition.name);
         }},
        {"FieldDefinitionIsUsedByRecordTypes",
         [](const FakeModel&, const FakeFieldDefinition& definition) {
             return JsonPropertyValue(definition.usedBy);
         }},
    };
    return writers;
}

// The granted ids among `selected`, in that order; null when `granted` is.
Json::Value SelectedCommands(const std::vector<std::string>* granted,
                             const std::vector<std::string>& selected) {
    if (granted == nullptr) {
        return Json::Value();
    }
    Json::Value ids(Json::arrayValue);
    // Order follows `selected`, not `granted`, and repeats are kept: granted {A, B} with selected
    // {B, C, B} gives [B, B]; an empty `selected` gives an empty array, not null.
    for (const std::string& id : selected) {
        if (std::find(granted->begin(), granted->end(), id) != granted->end()) {
            ids.append(id);
        }
    }
    return ids;
}

template <class Object>
const std::vector<std::string>* GrantedCommands(const std::map<std::int64_t, Object>& objects,
                                                std::int64_t uri) {
    // The pointer aims into the map's own entry and stays valid only while that entry is not
    // erased; a missing uri gives null, which SelectedCommands turns into a null reply value.
    const auto found = objects.find(uri);
    return found == objects.end() ? nullptr : &found->second.grantedCommands;
}

// The object `uri` of `objects` with the named properties it has; null when there is none.
template <class Object>
Json::Value Write(const FakeModel& model, const char* trimType,
                  const std::map<std::int64_t, Object>& objects, std::int64_t uri,
                  const PropertyWriters<Object>& writers,
                  const std::vector<std::string>& properties) {
    const auto found = objects.find(uri);
    if (found == objects.end()) {
        return Json::Value();
    }
    const Object& object = found->second;
    Json::Value written(Json::objectValue);
    // TrimType and Uri are set for every found object, whatever properties were asked, so an empty
    // property list still answers with just those two.
    written["TrimType"] = trimType;
    written["Uri"] = Json::Int64{uri};
    for (const std::string& name : properties) {
        const auto stored = object.properties.find(name);
        const auto writer = writers.find(name);
        // A stored property overrides the writer of the same name, and a name with neither gives
        // null; for a record with no stored values, asking for RecordTitle and Foo yields only
        // RecordTitle.
        Json::Value value = stored != object.properties.end() ? stored->second
                            : writer != writers.end()         ? writer->second(model, object)
                                                              : Json::Value();
        // Null values are dropped rather than written, so a property absent from the reply may
        // mean an unknown name, a uri 0 reference or a stored null alike.
        if (!value.isNull()) {
            written[name] = std::move(value);
        }
    }
    return written;
}

}  // namespace

// Dispatches on the exact type text to the matching map and writer table; an unknown type returns
// null, the same as an unknown uri, so callers cannot tell the two apart.
Json::Value FakeModel::Object(std::string_view type, std::int64_t uri,
                              const std::vector<std::string>& properties) const {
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
    if (type == "FieldDefinition") {
        return Write(*this, "FieldDefinition", fieldDefinitions, uri, FieldDefinitionWriters(),
                     properties);
    }
    return Json::Value();
}

Json::Value FakeModel::EnabledCommandIds(std::string_view type, std::int64_t uri,
                                         const std::vector<std::string>& selected) const {
    // Only records and classifications carry granted commands here; every other type, and an
    // unknown uri, gives null.
    if (type == "Record") {
        return SelectedCommands(GrantedCommands(records, uri), selected);
    }
    if (type == "Classification") {
        return SelectedCommands(GrantedCommands(classifications, uri), selected);
    }
    return Json::Value();
}

Json::Value FakeModel::Answer(std::string_view type, std::int64_t uri,
                              const std::vector<std::string>& properties,
                              const std::vector<std::string>& selected) const {
    Json::Value object = Object(type, uri, properties);
    // The command ids depend on the request; stored ones stand as they are.
    if (!object.isNull() &&
        std::find(properties.begin(), properties.end(), "EnabledCommandIds") != properties.end() &&
        !object.isMember("EnabledCommandIds")) {
        // Reached only when the object exists, the caller asked for EnabledCommandIds and nothing
        // of that name was written; a null result, as for a location, leaves the property out.
        Json::Value ids = EnabledCommandIds(type, uri, selected);
        if (!ids.isNull()) {
            object["EnabledCommandIds"] = std::move(ids);
        }
    }
    return object;
}

std::vector<std::string> FakeModel::RecordPropertyNames(std::int64_t uri) const {
    std::vector<std::string> names;
    // Writer names come first, in the map's sorted key order, then any stored property names of
    // the record not already listed; an unknown uri gives just the writer names.
    for (const auto& [name, writer] : RecordWriters()) {
        names.push_back(name);
    }
    if (const auto record = records.find(uri); record != records.end()) {
        for (const auto& [name, value] : record->second.properties) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(name);
            }
        }
    }
    return names;
}

ScriptedHttpReply ReadObject(const FakeServiceCall& call) {
    const std::string& type = call.params.at("type");
    const std::string& uri = call.params.at("uri");
    Json::Value object =
        call.model.Answer(type, UriOfText(uri), call.request.QueryList("properties"),
                          call.request.QueryList("cid_SelectedIds"));
    // A null answer, whether from an unknown type or an unknown uri, becomes the missing-object
    // reply; otherwise the one object is wrapped in a single-element results array.
    if (object.isNull()) {
        return MissingObjectReply(type, uri);
    }
    Json::Value results(Json::arrayValue);
    results.append(std::move(object));
    return JsonReply(JsonResults(std::move(results)));
}

}  // namespace fakeservice
