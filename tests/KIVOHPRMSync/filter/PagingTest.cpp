#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "platform/com/ComError.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::MapOp;

constexpr const char* kPageSize3 = "\"HPRMSync.PageSize\"=dword:00000003";

// A container of eight records, newest first: items 1 to 6 and, between them, containers 1
// and 2 (as the third and sixth records).
class PagingTest : public testsupport::HprmListingTest {
protected:
    void AddEight() {
        for (int i = 0; i < 8; ++i) {
            const std::string updated = "2024-04-" + std::to_string(20 - i) + "T10:00:00Z";
            const bool folder = i == 2 || i == 5;
            const std::int64_t uri =
                folder ? AddFolder(container_, "Folder " + std::to_string(i), "", updated)
                       : AddDocument(container_, "Item " + std::to_string(i), updated);
            (folder ? folders_ : items_).push_back(Uri(uri));
        }
    }
    LONG MoreAvailable() {
        LONG more = -1;
        EXPECT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
        return more;
    }
    std::vector<std::string> Starts() const {
        std::vector<std::string> starts;
        for (const auto& search : Searches()) {
            starts.push_back(search.Query("start"));
        }
        return starts;
    }
    // The continuation after the `i`th record (from 0) of AddEight, newest first.
    std::u16string TokenAfter(int i, const CStdStr& uri) const {
        return Uri(i + 2) + u";full;2024-04-" + Uri(20 - i) + u"T10:00:00.0000000;" + uri;
    }
    static CStdStr Join(std::initializer_list<CStdStr> uris) {
        CStdStr text;
        for (const CStdStr& uri : uris) {
            text += (text.empty() ? u"" : u",") + uri;
        }
        return text;
    }

    std::vector<CStdStr> items_;
    std::vector<CStdStr> folders_;
};

// Each pass after the first re-reads the last record listed, so that one whose place moved up
// is not skipped, and lists the page's records after it.
TEST_F(PagingTest, EachPassListsOnePageAndStoresItsBatch) {
    WriteSettings({kPageSize3});
    AddEight();
    Pass();
    EXPECT_EQ(Filter()._itemLocations, (std::vector<CStdStr>{items_[0], items_[1]}));
    EXPECT_EQ(Custom(u"KIVOBatch1"), Join({items_[0], items_[1], folders_[0]}));
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"1");
    EXPECT_EQ(folder_->Str(u"ChangeToken"), TokenAfter(2, folders_[0]));
    EXPECT_TRUE(Filter()._listing.batchMode);
    EXPECT_EQ(MoreAvailable(), 1);
    EXPECT_TRUE(log_.Contains("More items remain to be synced"));

    Pass();
    EXPECT_EQ(Custom(u"KIVOBatch2"), Join({items_[2], items_[3]}));
    EXPECT_EQ(folder_->Str(u"ChangeToken"), TokenAfter(4, items_[3]));
    EXPECT_EQ(MoreAvailable(), 1);

    Pass();
    EXPECT_EQ(Custom(u"KIVOBatch3"), Join({items_[4], folders_[1]}));
    EXPECT_EQ(MoreAvailable(), 1);

    Pass();
    EXPECT_EQ(Custom(u"KIVOBatch4"), Join({items_[5]}));
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"4");
    EXPECT_EQ(folder_->Str(u"ChangeToken"), u"");
    EXPECT_EQ(MoreAvailable(), 0);
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1", "3", "5", "7"}));
    EXPECT_EQ(Searches()[0].Query("pageSize"), "3");
    EXPECT_GT(Filter()._listing.fullListingCompletedAt, 1.0);

    // Complete: the next listing starts over at batch 1; the higher batches stay, uncounted.
    Pass();
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"1");
    EXPECT_EQ(Custom(u"KIVOBatch4"), Join({items_[5]}));
    // Incremental listing is off: only the token is written.
    EXPECT_FALSE(folder_->Has(u"KIVO.IncrementalSyncLastDocId"));
    EXPECT_FALSE(folder_->Has(u"KIVO.LastFullSyncDateTime"));
}

TEST_F(PagingTest, WithoutSeparateBatchesOneCallListsEveryPage) {
    WriteSettings({kPageSize3, "\"HPRMSync.SeparateSyncBatches\"=dword:00000000"});
    AddEight();
    folder_->SetStr(u"ChangeToken", TokenAfter(2, u"1"));
    Pass();
    EXPECT_EQ(Starts(), (std::vector<std::string>{"1", "3", "5", "7"}));
    EXPECT_EQ(Filter()._itemLocations.size(), 6u);
    EXPECT_EQ(Filter()._subFolderLocations.size(), 2u);
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"(none)");
    EXPECT_FALSE(Filter()._listing.batchMode);
    EXPECT_EQ(folder_->Str(u"ChangeToken"), u"");
    EXPECT_EQ(MoreAvailable(), 0);
}

TEST_F(PagingTest, TheItemLimitListsTheRemainingContainersApart) {
    WriteSettings({kPageSize3, "\"HPRMSync.MaxItems\"=dword:00000004"});
    AddEight();
    Pass();
    EXPECT_EQ(folder_->Str(u"ChangeToken"), TokenAfter(2, folders_[0]));
    Pass();
    // The fourth record is read, the limit stops the page, and the second container comes
    // from the container search; the first, listed by the first pass, is not listed again.
    EXPECT_TRUE(log_.Contains("MaxItemsExceeded exceeded, breaking from for loop"));
    EXPECT_TRUE(log_.Contains("Maximum items reached contentType: 2 _folderQuery: container:"));
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{items_[2]});
    EXPECT_EQ(Filter()._subFolderNames.size(), 1u);
    EXPECT_EQ(Custom(u"KIVOBatch2"), Join({items_[2], folders_[1]}));
    EXPECT_EQ(folder_->Str(u"ChangeToken"), u"");
    EXPECT_EQ(MoreAvailable(), 0);
    const auto searches = Searches();
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_NE(searches[2].Query("q").find(" AND type:"), std::string::npos);

    // Resumed at the limit: no record page, the containers not listed before alone.
    folder_->SetStr(u"ChangeToken", TokenAfter(3, items_[2]));
    service_.ClearRequests();
    Pass();
    EXPECT_EQ(Searches().size(), 1u);
    EXPECT_EQ(Custom(u"KIVOBatch3"), Join({folders_[1]}));
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"3");

    // Items only: no container search, an empty batch.
    folder_->SetStr(u"ChangeToken", TokenAfter(3, items_[2]));
    service_.ClearRequests();
    Pass(ContentMode::Items);
    EXPECT_TRUE(Searches().empty());
    EXPECT_EQ(Custom(u"KIVOBatch4"), u",");
}

// A page without results that says more follow would be asked for again and again.
TEST_F(PagingTest, AnEmptyPageThatSaysMoreFailsTheListing) {
    WriteSettings({kPageSize3});
    service_.Fail("SearchRecords", FakeFailure{.status = 200,
                                               .body = R"({"Results": [], "HasMoreItems": true})",
                                               .contentType = "application/json"});
    EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_FAIL);
    EXPECT_TRUE(log_.Contains(
        "Record search: the page at start 1 has no results but says that more follow"));
    ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    EXPECT_FALSE(folder_->Has(u"ChangeToken"));
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"(none)");
}

TEST_F(PagingTest, ATokenThatIsNoPositiveNumberFailsTheListing) {
    for (const char16_t* token :
         {u"0", u"abc", u"-3", u"99999999999", u" ", u"4;full;;", u"4;half;;1", u"0;full;;1",
          u"2147483648;full;;1", u"4;full;2024-04-01;1", u"4;full;;1;2", u"4;full;;1,a"}) {
        SCOPED_TRACE(WideToAnsi(token));
        folder_->SetStr(u"ChangeToken", token);
        EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_INVALIDARG);
        EXPECT_TRUE(Searches().empty());
    }
    EXPECT_TRUE(log_.Contains("invalid changeToken: abc"));
    // The bad token stays, and is written back.
    EXPECT_EQ(Filter()._listing.continuationStart, u"4;full;;1,a");
}

// An earlier version stored the start of the next page alone: its listing starts over.
TEST_F(PagingTest, ATokenOfAnEarlierVersionStartsTheListingOver) {
    WriteSettings({kPageSize3});
    AddEight();
    folder_->SetStr(u"ChangeToken", u"4");
    folder_->SetCustomStr(u"KIVONumBatches", u"1");
    Pass();
    EXPECT_TRUE(log_.Contains("The listing of an earlier version stopped at 4: it starts over"));
    EXPECT_EQ(Starts(), std::vector<std::string>{"1"});
    EXPECT_EQ(Custom(u"KIVOBatch1"), Join({items_[0], items_[1], folders_[0]}));
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"1");
    EXPECT_EQ(folder_->Str(u"ChangeToken"), TokenAfter(2, folders_[0]));
}

TEST_F(PagingTest, AFailedPageKeepsTheToken) {
    WriteSettings({kPageSize3});
    AddEight();
    Pass();
    const std::u16string token = folder_->Str(u"ChangeToken").value();
    service_.Fail("SearchRecords", FakeFailure{.status = 500});
    NewListing();
    EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_FAIL);
    ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    EXPECT_EQ(folder_->Str(u"ChangeToken"), token);
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"1");
    Pass();
    EXPECT_EQ(Starts().back(), "3");
    EXPECT_EQ(Custom(u"KIVONumBatches"), u"2");
}

TEST_F(PagingTest, AStoredBatchCountMustBeADecimalOfOneOrMore) {
    WriteSettings({kPageSize3});
    AddEight();
    Pass();
    const std::u16string token = folder_->Str(u"ChangeToken").value();
    // Anything but a count the listing wrote would let this batch overwrite or leave out the
    // stored ones, which the deletion check would then report deleted.
    for (const char16_t* count : {u"", u"abc", u"0", u"-1", u"2x", u" 2", u"99999999999"}) {
        SCOPED_TRACE(WideToAnsi(count));
        folder_->SetCustomStr(u"KIVONumBatches", count);
        folder_->SetStr(u"ChangeToken", token);
        folder_->ClearCalls();
        NewListing();
        EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_INVALIDARG);
        for (const std::string& call : folder_->Calls()) {
            EXPECT_EQ(call.find("put_"), std::string::npos) << call;
        }
    }
    EXPECT_TRUE(log_.Contains("Failed to read KIVONumBatches"));

    folder_->Remove(u"KIVONumBatches");
    folder_->Fail(MapOp::GetCustomItemStr, u"KIVONumBatches", E_FAIL);
    NewListing();
    EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_INVALIDARG);
}

TEST_F(PagingTest, BatchesNeedAFolderMapAndTheirWritesMustSucceed) {
    AddEight();
    CStdStr query = u"container:" + Uri(container_);
    EXPECT_EQ(ThrownBareHResult([&] {
                  Filter().SyncContainerRecords(nullptr, query, ContainerTypes(), ContentMode::Both,
                                                false);
              }),
              E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("pFolderCustomPropMap not set"));

    folder_->FailAll(MapOp::PutCustomItemStr, E_ACCESSDENIED);
    NewListing();
    EXPECT_EQ(ThrownBareHResult([&] { List(); }), E_ACCESSDENIED);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::StoreBatchIdsUnexpected return: 80070005"));
}

TEST_F(PagingTest, TheChangeTokenNeedsAMapAndItsWriteMustSucceed) {
    Filter()._listing.continuationStart = u"7";
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(nullptr), S_OK);
    EXPECT_EQ(MoreAvailable(), 1);
    folder_->Fail(MapOp::PutItemStr, u"ChangeToken", E_ACCESSDENIED);
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), E_ACCESSDENIED);
    EXPECT_TRUE(log_.Contains("_com_error"));
}

}  // namespace
