#pragma once
// The fixture of the listing tests: the HPRM filter fixture with the sample repository, a
// container of the sample's folder record type, builders of records that carry what a listing
// reads (creator, extension, revision, browser URL), a folder map of the test host, and the
// members the folder listing sets before a record search (a container folder, the start-point
// argument 1).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"

namespace testsupport {

class HprmListingTest : public HprmFilterTest {
protected:
    HprmListingTest() {
        sample_ = fakeservice::SeedSample(*service_.Model());
        container_ = AddFolder(0, "Case", "", "2024-01-01T00:00:00Z");
        Filter()._folderUri = CStdStr(std::to_string(container_));
        Filter()._startPointArgument = 1;
    }
    ~HprmListingTest() override { folder_->Release(); }

    // A document record in `container` updated at `updated` (UTC text).
    std::int64_t AddDocument(std::int64_t container, const std::string& title,
                             const std::string& updated, const std::string& extension = "DOCX") {
        fakeservice::FakeRecord record{.recordType = sample_.documentType,
                                       .title = title,
                                       .number = "D-" + title,
                                       .container = container,
                                       .dateCreated = "2024-01-01T00:00:00Z",
                                       .dateLastUpdated = updated};
        record.properties["RecordExtension"] = fakeservice::JsonPropertyValue(extension);
        record.properties["RecordRevisionNumber"] = fakeservice::JsonPropertyValue(Json::Int64{3});
        return Add(std::move(record));
    }
    // A container record in `container` (0: none).
    std::int64_t AddFolder(std::int64_t container, const std::string& title,
                           const std::string& number, const std::string& updated) {
        return Add({.recordType = sample_.folderType,
                    .title = title,
                    .number = number,
                    .container = container,
                    .isContainer = true,
                    .dateCreated = "2024-01-01T00:00:00Z",
                    .dateLastUpdated = updated});
    }
    // Adds `record` with a creator, a browser URL and every command granted; its uri.
    std::int64_t Add(fakeservice::FakeRecord record) {
        auto model = service_.Model();
        const std::int64_t uri = record.uri != 0 ? record.uri : model->NewUri();
        record.uri = uri;
        record.properties["RecordCreator"] =
            fakeservice::JsonReference("Location", sample_.person, "Alice Archer");
        record.properties["Url"] =
            fakeservice::JsonPropertyValue("https://records.example/" + std::to_string(uri));
        record.grantedCommands = {"RecCheckOut", "RecCheckIn", "Remove", "DropFile"};
        return model->AddRecord(std::move(record)).uri;
    }

    // The container record types of the sample.
    RecordTypeEntries ContainerTypes() const {
        return {{.Uri = sample_.folderType,
                 .Name = u"Folder",
                 .ContainerLevel = 1,
                 .UsualBehaviour = u"Folder"}};
    }
    static CStdStr Uri(std::int64_t uri) { return CStdStr(std::to_string(uri)); }

    // The record search of `container` (default: the fixture's) into the filter's lists.
    void List(ContentMode mode = ContentMode::Both, std::int64_t container = 0) {
        CStdStr query = u"container:" + Uri(container != 0 ? container : container_);
        Filter().SyncContainerRecords(folder_, query, ContainerTypes(), mode, false);
    }
    // Empties the lists a listing fills, as the base does before each listing.
    void NewListing() {
        TestHprmFilter& filter = Filter();
        filter._subFolderNames.clear();
        filter._subFolderLocations.clear();
        filter._itemNames.clear();
        filter._itemLocations.clear();
        filter._itemProperties.clear();
        filter._subFolderProperties.clear();
        filter._lastModifiedCache.clear();
        filter._subFolderUrls.clear();
        filter._itemUrls.clear();
        filter._itemRevisions.clear();
        filter._itemServerRevisions.clear();
        filter._listing.childPermMasks.clear();
    }
    // One listing call as a pass makes it: fresh lists, the listing, then the post-content
    // folder update (StoreChangeToken).
    void Pass(ContentMode mode = ContentMode::Both) {
        NewListing();
        List(mode);
        EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    }
    // The folder's custom text `name`; "(none)" when absent.
    std::u16string Custom(const char16_t* name) const {
        return folder_->CustomStr(name).value_or(u"(none)");
    }
    // The records' requests of the search endpoints, in order.
    std::vector<fakeservice::FakeServiceRequest> Searches() const {
        std::vector<fakeservice::FakeServiceRequest> searches;
        for (fakeservice::FakeServiceRequest& request : service_.Requests()) {
            if (request.endpoint == "SearchRecords" || request.endpoint == "StreamSearch") {
                searches.push_back(std::move(request));
            }
        }
        return searches;
    }

    fakeservice::FakeSample sample_;
    std::int64_t container_ = 0;
    TestPropertyMap* folder_ = TestPropertyMap::Create();
};

}  // namespace testsupport
