/*
 * Seeds a fake model with a tree of demo folders and documents, and keeps each document's text in
 * FakeDemo, keyed by uri. Every dated change takes its stamp from NextUpdateStamp, which finds the
 * newest DateLastUpdated among all records and adds one second. Stamps therefore rise one second
 * per add, revision or removal, in call order. SeedDemo must run before the other helpers, because
 * they rely on the types and classification it stores in demo.
 */
#include "tests/support/serviceapi/FakeServiceDemo.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "tests/support/serviceapi/FakeServiceReplies.h"

namespace testsupport {
namespace {

constexpr char kStampFormat[] = "%Y-%m-%dT%H:%M:%SZ";
constexpr char kFirstStamp[] = "2024-03-04T09:00:00Z";

std::time_t ParseStamp(const std::string& text) {
    std::tm parts{};
    // strptime must consume the whole text, so a stamp with trailing characters throws instead of
    // parsing partly.
    const char* end = ::strptime(text.c_str(), kStampFormat, &parts);
    if (end == nullptr || *end != '\0') {
        throw std::invalid_argument("not a UTC stamp: " + text);
    }
    // timegm reads the fields as UTC, so the local time zone never shifts a stamp.
    return ::timegm(&parts);
}

std::string FormatStamp(std::time_t time) {
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    // A formatted stamp is 20 characters plus the terminator, well within 32.
    char text[32];
    std::strftime(text, sizeof text, kStampFormat, &parts);
    return text;
}

// A container record of `model`, dated at the next stamp.
std::int64_t AddContainer(FakeModel& model, const FakeDemo& demo, FakeRecord record) {
    record.recordType = demo.folderType;
    record.isContainer = true;
    // Created and updated get the same stamp, so a new container counts as updated at its
    // creation.
    record.dateCreated = record.dateLastUpdated = NextUpdateStamp(model);
    return model.AddRecord(std::move(record)).uri;
}

}  // namespace

std::string NextUpdateStamp(const FakeModel& model) {
    // Starting one second before kFirstStamp makes a model with no dated records yield kFirstStamp
    // itself. Records with an empty date are skipped, and a malformed date throws.
    std::time_t newest = ParseStamp(kFirstStamp) - 1;
    for (const auto& [uri, record] : model.records) {
        if (!record.dateLastUpdated.empty()) {
            newest = std::max(newest, ParseStamp(record.dateLastUpdated));
        }
    }
    // A newest stamp ending in :05 gives one ending in :06.
    return FormatStamp(newest + 1);
}

FakeDemo SeedDemo(FakeModel& model) {
    FakeDemo demo;
    demo.documentType = model.AddRecordType({.name = "Document"}).uri;
    demo.folderType =
        model.AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
            .uri;
    demo.user = model.AddLocation({.name = "Dana Demo", .loginName = "DEMO\\dana"}).uri;
    model.currentUser = demo.user;
    demo.classification =
        model.AddClassification({.name = "Demo", .grantedCommands = {"NewRecord"}}).uri;
    demo.projectA = AddContainer(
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
    // Document numbers come from demo.documents.size() + 1, so these four become D-1 to D-4 and
    // the draft below becomes D-5.
    for (const auto& document : documents) {
        AddDemoDocument(model, demo, demo.projectA, document.title, document.extension,
                        document.content);
    }
    demo.drafts = AddContainer(model, demo,
                               {.title = "Drafts", .number = "PA-1/1", .container = demo.projectA});
    AddDemoDocument(model, demo, demo.drafts, "Draft", "txt", "A first draft.\n");
    return demo;
}

void ReviseDemoDocument(FakeModel& model, FakeDemo& demo, std::int64_t uri, std::string content) {
    // at() throws std::out_of_range for a uri the model does not hold.
    FakeRecord& record = model.records.at(uri);
    const int revision = record.properties["RecordRevisionNumber"]["Value"].asInt();
    // A stored revision of 1 becomes 2. The new stamp is then later than this record's own
    // previous date, because NextUpdateStamp still sees it.
    record.properties["RecordRevisionNumber"] = JsonPropertyValue(revision + 1);
    record.dateLastUpdated = NextUpdateStamp(model);
    demo.contents[uri] = std::move(content);
}

std::int64_t AddDemoDocument(FakeModel& model, FakeDemo& demo, std::int64_t container,
                             const std::string& title, const std::string& extension,
                             std::string content) {
    // The stamp is taken before the record exists, so it is one second past the newest existing
    // record.
    const std::string stamp = NextUpdateStamp(model);
    const std::int64_t uri =
        model
            .AddRecord({.recordType = demo.documentType,
                        .title = title,
                        .number = "D-" + std::to_string(demo.documents.size() + 1),
                        .container = container,
                        .dateCreated = stamp,
                        .dateLastUpdated = stamp,
                        .properties = {{"RecordExtension", JsonPropertyValue(extension)},
                                       {"RecordIsElectronic", JsonPropertyValue(true)},
                                       {"RecordRevisionNumber", JsonPropertyValue(1)}}})
            .uri;
    demo.documents.push_back(uri);
    demo.contents[uri] = std::move(content);
    return uri;
}

std::string RemoveDemoRecord(FakeModel& model, FakeDemo& demo, std::int64_t uri) {
    // The stamp is taken before erasing, so it still counts the removed record's date and stays
    // later than any stamp handed out before.
    const std::string stamp = NextUpdateStamp(model);
    // Erasing an unknown uri changes nothing in any of the three containers.
    model.records.erase(uri);
    demo.contents.erase(uri);
    std::erase(demo.documents, uri);
    return stamp;
}

}  // namespace testsupport
