#pragma once
// The one seeded repository of the demo and of the end-to-end test: the database, the user, a
// document and a folder record type, and the classification "Demo" holding the container
// "Project A" with four documents and the sub-container "Drafts" with one; uris above 2^32.
// Each document's bytes are its record's document. Then the changes the test makes between two
// passes: a new revision, a new record and a removal. Every change, and every upload to the
// seeded model, stamps its record's last update a second after the newest stamp of the
// repository (FakeModel::NextUpdateStamp), so that incremental searches ("updated>=") never
// tie.

#include <cstdint>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceModel.h"

namespace fakeservice {

struct FakeDemo {
    std::int64_t documentType = 0;
    std::int64_t folderType = 0;
    std::int64_t user = 0;
    std::int64_t classification = 0;  // "Demo"
    std::int64_t projectA = 0;
    std::int64_t drafts = 0;  // in "Project A"
    // The four documents of "Project A", then the one of "Drafts", then those added.
    std::vector<std::int64_t> documents;
};

FakeDemo SeedDemo(FakeModel& model);

// A new revision of document `uri` with `content`.
void ReviseDemoDocument(FakeModel& model, std::int64_t uri, std::string content);
// A new document `title`.`extension` in `container` with `content`; its uri.
std::int64_t AddDemoDocument(FakeModel& model, FakeDemo& demo, std::int64_t container,
                             const std::string& title, const std::string& extension,
                             std::string content);
// A new folder record `record` (its title, number, and where it is filed), dated at the next
// stamp; its uri.
std::int64_t AddDemoContainer(FakeModel& model, const FakeDemo& demo, FakeRecord record);
// Removes record `uri`, kept among the model's removals; the time of the removal.
std::string RemoveDemoRecord(FakeModel& model, FakeDemo& demo, std::int64_t uri);

}  // namespace fakeservice
