// Under incremental listing a listing holds only what changed on the server: what it leaves out
// is neither gone nor unchanged for good. With and without separate batches (settings are read
// once per process: one instance each).

#include <gtest/gtest.h>

#include <string>

#include "platform/text/CodePage.h"
#include "tests/support/HprmFolderTest.h"
#include "tests/support/TempDirectory.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::TestPropertyMap;

class IncrementalProofTest : public testsupport::HprmFolderTest,
                             public testing::WithParamInterface<bool> {
protected:
    IncrementalProofTest() {
        WriteSettings({"\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001",
                       GetParam() ? "\"HPRMSync.SeparateSyncBatches\"=dword:00000001"
                                  : "\"HPRMSync.SeparateSyncBatches\"=dword:00000000"});
        folder_->SetStr(u"KIVO.RecordType", Uri(sample_.folderType));
    }

    // One pass over the container as the host makes it: the listing, then its post-content
    // update, which stores the new bound before the host asks about deletions.
    void Pass() {
        ASSERT_EQ(Start(folder_, Location(Uri(container_))), S_OK);
        ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    }
    HRESULT IsDeleted(std::int64_t uri) {
        return Filter().raw_IsDeleted(_bstr_t(Uri(uri).c_str()), 0);
    }
    // The host's update of the item of record `uri` with `bytes` edited here.
    HRESULT UpdateDocument(std::int64_t uri, const std::string& bytes) {
        item_ = NewMap();
        TestPropertyMap* item = item_;
        item->SetStr(u"Quellix.FromServerFileId", Uri(uri));
        item->SetBool(u"Quellix.IsContentChanged", 1);
        const std::string path = files_.Write("Minutes.docx", bytes);
        return filter_->raw_UpdateDocument(_bstr_t(platform::Utf8ToUtf16(path).c_str()),
                                           _bstr_t(u"Minutes.docx"), 0, item);
    }

    testsupport::TempDirectory files_;
    TestPropertyMap* item_ = nullptr;  // of the last update
};

TEST_P(IncrementalProofTest, AnEditOfARecordTheListingLeavesOutGoesUp) {
    const std::int64_t unchanged = AddDocument(container_, "Unchanged", "2024-04-01T10:00:00Z");
    const std::int64_t newest = AddDocument(container_, "Newest", "2024-04-05T10:00:00Z");
    Pass();
    Pass();
    ASSERT_FALSE(Filter()._listing.isFullListing);
    ASSERT_EQ(Filter()._itemLocations, std::vector<CStdStr>{Uri(newest)});

    EXPECT_EQ(UpdateDocument(unchanged, "edited here"), S_OK);
    {
        auto model = service_.Model();
        EXPECT_EQ(model->records.at(unchanged).revisions, 1);
        EXPECT_EQ(model->records.at(unchanged).document, "edited here");
    }
    // A proxy's "not found" proves nothing: the edit is tried again, not taken for a record
    // gone (which would send it up as a new one).
    service_.Fail("ReadObject", fakeservice::ProxyPage(404));
    EXPECT_EQ(UpdateDocument(unchanged, "edited again"), E_FAIL);
    EXPECT_FALSE(item_->Has(u"Quellix.SyncIssueType"));
    EXPECT_EQ(service_.Model()->records.at(unchanged).revisions, 1);
    // A record the service says is gone is.
    service_.Model()->Remove(unchanged);
    EXPECT_EQ(UpdateDocument(unchanged, "edited again"), LS_E_GONE_FROM_SERVER);
    EXPECT_EQ(item_->Str(u"Quellix.SyncIssueType"), u"ERROR");
}

// The window of removals an incremental listing asks about starts at the newest record of the
// listing before: a question about a removal that went unanswered would never be asked again.
TEST_P(IncrementalProofTest, AQuestionWithoutAnAnswerMakesTheNextListingFull) {
    const std::int64_t stale = AddDocument(container_, "Stale", "2024-04-01T10:00:00Z");
    AddDocument(container_, "Newest", "2024-04-05T10:00:00Z");
    Pass();
    ASSERT_TRUE(Filter()._listing.isFullListing);
    EXPECT_EQ(IsDeleted(stale), S_FALSE);
    {
        auto model = service_.Model();
        model->removalTime = "2024-04-06T10:00:00Z";
        model->Remove(stale);
    }
    AddDocument(container_, "Newer", "2024-04-07T10:00:00Z");
    Pass();
    ASSERT_FALSE(Filter()._listing.isFullListing);
    service_.Fail("SearchRecords", FakeFailure{.status = 500, .body = "down"});
    EXPECT_EQ(IsDeleted(stale), E_FAIL);
    EXPECT_EQ(folder_->Date(u"KIVO.LastFullSyncDateTime"), 0.0);

    // The next run: a full listing asks again, and the stale copy goes.
    Pass();
    EXPECT_TRUE(Filter()._listing.isFullListing);
    EXPECT_EQ(IsDeleted(stale), S_OK);
    EXPECT_GT(folder_->Date(u"KIVO.LastFullSyncDateTime").value_or(0), 1.0);
    Pass();
    EXPECT_FALSE(Filter()._listing.isFullListing) << "answered: incremental again";
}

// A question the host asks before the post-content update of a full listing: the update keeps
// the next listing full.
TEST_P(IncrementalProofTest, AnUnansweredQuestionBeforeTheUpdateKeepsTheNextListingFull) {
    const std::int64_t stale = AddDocument(0, "Stale", "2024-04-01T10:00:00Z");
    AddDocument(container_, "Newest", "2024-04-05T10:00:00Z");
    ASSERT_EQ(Start(folder_, Location(Uri(container_))), S_OK);
    ASSERT_TRUE(Filter()._listing.isFullListing);
    service_.Fail("SearchRecords", FakeFailure{.status = 500, .body = "down"});
    EXPECT_EQ(IsDeleted(stale), E_FAIL);
    ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    EXPECT_EQ(folder_->Date(u"KIVO.LastFullSyncDateTime"), 0.0);
    Pass();
    EXPECT_TRUE(Filter()._listing.isFullListing);
}

INSTANTIATE_TEST_SUITE_P(Batches, IncrementalProofTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "SeparateBatches" : "NoBatches";
                         });

}  // namespace
