/*
 * Seeds a FakeModel with a small demo: two record types, a user who becomes the current user, a
 * classification, and the container "Project A" holding four documents plus a nested "Drafts"
 * container with one draft. The returned FakeDemo holds the uris that the helpers below rely on.
 * Every created or revised item takes its stamp from the model's NextUpdateStamp, in the order it
 * is made. AddDemoDocument numbers documents from the size of `demo.documents`, and
 * RemoveDemoRecord takes a uri out of that list again.
 */
#include "fakeservice/FakeServiceDemo.h"

#include <algorithm>
#include <utility>

#include "fakeservice/FakeServiceReplies.h"

namespace fakeservice {
namespace {

// The demo user, as a record names its creator.
Json::Value Creator(const FakeModel& model, const FakeDemo& demo) {
    // Uses at(), so `demo.user` must already be a location in the model, which SeedDemo arranges
    // before any record is added.
    return JsonReference("Location", demo.user, model.locations.at(demo.user).name);
}

}  // namespace

FakeDemo SeedDemo(FakeModel& model) {
    FakeDemo demo;
    // Uploads and deletes are stamped after everything else too.
    model.uploadTime.clear();
    model.removalTime.clear();
    demo.documentType = model.AddRecordType({.name = "Document"}).uri;
    demo.folderType =
        model.AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
            .uri;
    demo.user = model.AddLocation({.name = "Dana Demo", .loginName = "DEMO\\dana"}).uri;
    // The demo user is also the model's current user, so check-out rules treat it as the signed-in
    // user.
    model.currentUser = demo.user;
    demo.classification =
        model.AddClassification({.name = "Demo", .grantedCommands = {"NewRecord"}}).uri;
    // The container is made first because each document needs its uri.
    demo.projectA = AddDemoContainer(
        model, demo,
        {.title = "Project A", .number = "PA-1", .classification = demo.classification});
    const struct {
        const char* title;
        const char* extension;
        const char* content;
    } documents[] = {
        {"Plan", "txt", "Plan of Project A\n1. Start\n2. Finish\n"},
        {"Budget", "csv", "item;amount\r\nrent;1200\r\nstaff;5400\r\n"},
        {"Minutes", "md", "# Minutes\n\nAttendees: Dana, Eli, Zo\xC3\xAB\n"},
        {"Contacts", "txt", "Dana Demo <dana@example.org>\n"},
    };
    for (const auto& document : documents) {
        // These become D-1 to D-4 in this order. The draft added later becomes D-5.
        AddDemoDocument(model, demo, demo.projectA, document.title, document.extension,
                        document.content);
    }
    demo.drafts = AddDemoContainer(
        model, demo, {.title = "Drafts", .number = "PA-1/1", .container = demo.projectA});
    AddDemoDocument(model, demo, demo.drafts, "Draft", "txt", "A first draft.\n");
    return demo;
}

void ReviseDemoDocument(FakeModel& model, std::int64_t uri, std::string content) {
    // Uses at(), so an unknown uri throws. The revision is stamped from the model's clock after
    // the content changes.
    FakeRecord& record = model.records.at(uri);
    ReviseRecord(record, std::move(content));
    record.dateLastUpdated = model.NextUpdateStamp();
}

std::int64_t AddDemoDocument(FakeModel& model, FakeDemo& demo, std::int64_t container,
                             const std::string& title, const std::string& extension,
                             std::string content) {
    // One stamp serves as both the creation and the update date, so a new document starts
    // unchanged.
    const std::string stamp = model.NextUpdateStamp();
    const std::int64_t uri =
        model
            .AddRecord({.recordType = demo.documentType,
                        .title = title,
                        .number = "D-" + std::to_string(demo.documents.size() + 1),
                        .container = container,
                        .dateCreated = stamp,
                        .dateLastUpdated = stamp,
                        .properties = {{"RecordCreator", Creator(model, demo)},
                                       {"RecordExtension", JsonPropertyValue(extension)},
                                       {"RecordIsElectronic", JsonPropertyValue(true)},
                                       {"RecordRevisionNumber", JsonPropertyValue(1)}},
                        .document = std::move(content)})
            .uri;
    demo.documents.push_back(uri);
    return uri;
}

std::int64_t AddDemoContainer(FakeModel& model, const FakeDemo& demo, FakeRecord record) {
    // Type, container flag, both dates and creator are set here and override the caller's values.
    // Every other field comes from `record` as given.
    record.recordType = demo.folderType;
    record.isContainer = true;
    record.dateCreated = record.dateLastUpdated = model.NextUpdateStamp();
    record.properties["RecordCreator"] = Creator(model, demo);
    return model.AddRecord(std::move(record)).uri;
}

std::string RemoveDemoRecord(FakeModel& model, FakeDemo& demo, std::int64_t uri) {
    // Returns the stamp that Remove gives. The uri is dropped from `demo.documents` only if it is
    // there, so removing a container leaves that list as it was.
    const std::string stamp = model.Remove(uri);
    std::erase(demo.documents, uri);
    return stamp;
}

}  // namespace fakeservice
