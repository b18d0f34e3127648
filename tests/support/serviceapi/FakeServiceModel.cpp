/*
 * Keeps the fake service's objects in maps keyed by uri and seeds a fixed sample. Each typed Add
 * method forwards to the Add template. That template gives an entry with uri 0 a new uri from
 * NewUri and replaces any entry already stored under the same uri. FindLocation resolves text as a
 * uri first, then by login name or formatted name. SeedSample uses fixed stamps and lets NewUri
 * number the entries in call order.
 */
#include "tests/support/serviceapi/FakeServiceModel.h"

#include <utility>

#include "platform/net/HttpText.h"
#include "tests/support/serviceapi/FakeServiceRequest.h"

namespace testsupport {

template <class Entry>
Entry& FakeModel::Add(std::map<std::int64_t, Entry>& entries, Entry entry) {
    // A uri of 0 means unassigned. A uri set by the caller is kept, which lets a test fix an
    // object's uri.
    if (entry.uri == 0) {
        entry.uri = NewUri();
    }
    const std::int64_t uri = entry.uri;
    // With insert_or_assign, a duplicate uri overwrites the earlier entry. The returned reference
    // points at the map's stored entry, which stays valid until that entry is erased.
    return entries.insert_or_assign(uri, std::move(entry)).first->second;
}

FakeRecordType& FakeModel::AddRecordType(FakeRecordType type) {
    return Add(recordTypes, std::move(type));
}

FakeRecord& FakeModel::AddRecord(FakeRecord record) {
    return Add(records, std::move(record));
}

FakeLocation& FakeModel::AddLocation(FakeLocation location) {
    return Add(locations, std::move(location));
}

FakeClassification& FakeModel::AddClassification(FakeClassification classification) {
    return Add(classifications, std::move(classification));
}

FakeFieldDefinition& FakeModel::AddFieldDefinition(FakeFieldDefinition definition) {
    return Add(fieldDefinitions, std::move(definition));
}

const FakeLocation* FakeModel::FindLocation(const std::string& text) const {
    const auto byUri = locations.find(UriOfText(text));
    if (byUri != locations.end()) {
        return &byUri->second;
    }
    // The map is walked in uri order, so when two locations match, the one with the lower uri is
    // returned.
    for (const auto& [uri, location] : locations) {
        if (platform::EqualsAsciiNoCase(location.loginName, text) ||
            platform::EqualsAsciiNoCase(location.name, text)) {
            return &location;
        }
    }
    return nullptr;
}

FakeSample SeedSample(FakeModel& model) {
    FakeSample sample;
    sample.documentType = model.AddRecordType({.name = "Document"}).uri;
    sample.folderType =
        model.AddRecordType({.name = "Folder", .containerLevel = 1, .usualBehaviour = "Folder"})
            .uri;
    sample.folder = model
                        .AddRecord({.recordType = sample.folderType,
                                    .title = "Projects",
                                    .number = "F-1",
                                    .isContainer = true,
                                    .dateCreated = "2024-01-15T08:30:00Z",
                                    .dateLastUpdated = "2024-03-31T01:30:00Z"})
                        .uri;
    sample.document = model
                          .AddRecord({.recordType = sample.documentType,
                                      .title = "Budget",
                                      .number = "D-1",
                                      .container = sample.folder,
                                      .dateCreated = "2024-02-01T10:00:00Z",
                                      .dateLastUpdated = "2024-04-02T09:15:30Z"})
                          .uri;
    sample.person = model.AddLocation({.name = "Alice Archer", .loginName = "CORP\\alice"}).uri;
    return sample;
}

}  // namespace testsupport
