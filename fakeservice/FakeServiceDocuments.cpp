// Documents: the multipart post to the record endpoint (uploads of new records and
// revisions) and the download of a record's document.

#include <optional>
#include <set>

#include "fakeservice/FakeServiceForm.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceRoutes.h"

namespace fakeservice {
namespace {

constexpr const char* kStringFieldType =
    "HP.HPTRIM.ServiceModel.TrimStringProperty, HP.HPTRIM.ServiceAPI.Model";

const FakeFormPart* FindPart(const std::vector<FakeFormPart>& parts, std::string_view name) {
    for (const FakeFormPart& part : parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

std::string PartValue(const std::vector<FakeFormPart>& parts, std::string_view name) {
    const FakeFormPart* part = FindPart(parts, name);
    return part == nullptr ? std::string() : part->value;
}

// A title as the service stores it: without blanks at either end.
std::string StoredTitle(std::string title) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = title.find_first_not_of(kBlanks);
    return first == std::string::npos
               ? std::string()
               : title.substr(first, title.find_last_not_of(kBlanks) - first + 1);
}

const FakeFormPart* FilePart(const std::vector<FakeFormPart>& parts) {
    for (const FakeFormPart& part : parts) {
        if (part.fileName) {
            return &part;
        }
    }
    return nullptr;
}

// Sets the fields of a new record from the form's parts; an error reply when one is refused.
std::optional<ScriptedHttpReply> FillRecord(const FakeModel& model,
                                            const std::vector<FakeFormPart>& parts,
                                            FakeRecord& record) {
    static const std::set<std::string, std::less<>> kNotFields = {
        "properties",           "format",           "Continue",
        "RecordFinalizeOnSave", "RecordContainer",  "RecordClassification",
        "RecordTitle",          "RecordTypedTitle", "RecordRecordType"};
    record.title = StoredTitle(FindPart(parts, "RecordTypedTitle") != nullptr
                                   ? PartValue(parts, "RecordTypedTitle")
                                   : PartValue(parts, "RecordTitle"));
    record.recordType = UriOfText(PartValue(parts, "RecordRecordType"));
    for (const FakeFormPart& part : parts) {
        if (part.fileName || kNotFields.contains(part.name)) {
            continue;
        }
        if (part.name == "RecordNotes") {
            record.properties["RecordNotes"] = JsonPropertyValue(part.value);
        } else if (part.name == "RecordAssignee") {
            const FakeLocation* assignee = model.FindLocation(part.value);
            if (assignee == nullptr) {
                return ErrorReply(400, "ApplicationException",
                                  "Unable to find location " + part.value);
            }
            record.properties["RecordAssignee"] =
                JsonReference("Location", assignee->uri, assignee->name);
        } else {
            Json::Value field(Json::objectValue);
            field["__type"] = kStringFieldType;
            field["Value"] = part.value;
            record.properties["Fields"][part.name] = std::move(field);
        }
    }
    return std::nullopt;
}

// A new record filed in the form's container or classification, `uri` its uri: a document
// record with `file`, a container record without (null); an error reply when it is refused.
std::optional<ScriptedHttpReply> NewRecord(FakeModel& model, const std::vector<FakeFormPart>& parts,
                                           const FakeFormPart* file, std::int64_t& uri) {
    FakeRecord record;
    if (FindPart(parts, "RecordClassification") != nullptr) {
        record.classification = UriOfText(PartValue(parts, "RecordClassification"));
        if (!model.classifications.contains(record.classification)) {
            return ErrorReply(404, "ApplicationException", "Unable to find the classification");
        }
    } else {
        record.container = UriOfText(PartValue(parts, "RecordContainer"));
        if (!model.records.contains(record.container)) {
            return ErrorReply(404, "ApplicationException", "Unable to find the container");
        }
    }
    if (std::optional<ScriptedHttpReply> refused = FillRecord(model, parts, record)) {
        return *refused;
    }
    // As the service: a new record needs its record type.
    if (record.recordType == 0) {
        return ErrorReply(400, "ApplicationException",
                          "A new record needs a record type (RecordRecordType)");
    }
    record.dateCreated = record.dateLastUpdated = model.UploadStamp();
    record.isContainer = file == nullptr;
    // The service names the user as the creator, and a document's record takes the extension
    // of its file's name.
    if (const auto user = model.locations.find(model.currentUser); user != model.locations.end()) {
        record.properties["RecordCreator"] =
            JsonReference("Location", user->second.uri, user->second.name);
    }
    if (file != nullptr) {
        // Its document is the record's first revision.
        record.properties["RecordRevisionNumber"] = JsonPropertyValue(1);
        const size_t dot = file->fileName->rfind('.');
        if (dot != std::string::npos && dot + 1 < file->fileName->size()) {
            record.properties["RecordExtension"] =
                JsonPropertyValue(file->fileName->substr(dot + 1));
        }
    }
    if (file != nullptr && model.uploadsKeepDocuments) {
        record.document = file->value;
    }
    uri = model.AddRecord(std::move(record)).uri;
    return std::nullopt;
}

// A new revision of the record the form names, `uri`; an error reply when it is refused.
std::optional<ScriptedHttpReply> NewRevision(FakeModel& model,
                                             const std::vector<FakeFormPart>& parts,
                                             const FakeFormPart& file, std::int64_t& uri) {
    uri = UriOfText(PartValue(parts, "Uri"));
    const auto record = model.records.find(uri);
    if (record == model.records.end()) {
        return ErrorReply(404, "ApplicationException",
                          "Unable to find record " + PartValue(parts, "Uri"));
    }
    // As the service does: the revision moves the record's date on (never back) and its
    // revision number up.
    FakeRecord& revised = record->second;
    ReviseRecord(revised, file.value);
    const std::string stamp = model.UploadStamp();
    revised.dateLastUpdated =
        stamp > revised.dateLastUpdated ? stamp : OneSecondAfter(revised.dateLastUpdated);
    ++revised.revisions;
    return std::nullopt;
}

// The service's own error while its document store is down.
ScriptedHttpReply StoreDownReply() {
    return ErrorReply(500, "ApplicationException", "The document store is not available");
}

}  // namespace

ScriptedHttpReply PostRecordForm(const FakeServiceCall& call) {
    const std::optional<std::vector<FakeFormPart>> parts = SplitMultipartForm(
        call.request.body, MultipartBoundaryOf(call.request.Header("Content-Type")));
    const FakeFormPart* file = parts ? FilePart(*parts) : nullptr;
    const bool isRevision = parts && FindPart(*parts, "Uri") != nullptr;
    // Without a file only a new container record ("Continue" to it) makes sense.
    if (file == nullptr && (!parts || isRevision || FindPart(*parts, "Continue") == nullptr)) {
        return ErrorReply(400, "SerializationException", "The form does not parse");
    }
    std::int64_t uri = 0;
    if (std::optional<ScriptedHttpReply> refused = isRevision
                                                       ? NewRevision(call.model, *parts, *file, uri)
                                                       : NewRecord(call.model, *parts, file, uri)) {
        return *refused;
    }
    if (call.model.storeDownFrom != 0 && !isRevision && file != nullptr) {
        return StoreDownReply();
    }
    std::vector<std::string> properties = SplitPropertyList(PartValue(*parts, "properties"));
    if (properties.empty()) {
        properties = {"RecordIsElectronic", "DateLastUpdated"};
    }
    Json::Value results(Json::arrayValue);
    results.append(call.model.Object("Record", uri, properties));
    return JsonReply(JsonResults(std::move(results)));
}

ScriptedHttpReply ReadDocument(const FakeServiceCall& call) {
    const std::int64_t uri = UriOfText(call.params.at("uri"));
    if (call.model.storeDownFrom != 0 && uri >= call.model.storeDownFrom) {
        return StoreDownReply();
    }
    const auto record = call.model.records.find(uri);
    if (record == call.model.records.end() || !record->second.document) {
        return ErrorReply(404, "ApplicationException", "The record has no electronic document");
    }
    ScriptedHttpReply reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}};
    reply.body = *record->second.document;
    return reply;
}

}  // namespace fakeservice
