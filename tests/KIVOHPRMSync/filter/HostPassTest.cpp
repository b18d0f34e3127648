/*
 * Tests one container larger than a page, synced as the host does it: a start point on the root, a
 * walk of what is listed, then a post-content update, repeated while more items are available. The
 * fixture clears the filter's repository map and service URL and removes CTInfo, so StartSync and
 * the main folder's write must take everything from the host's maps. WalkListed does what the host
 * does: sub-folders first, then items, each with basic props then set props, keeping every map for
 * the checks. MoreItems reads the filter's more-items flag after each update.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HprmFolderTest.h"

namespace {

using testsupport::TestPropertyMap;

class HostPassTest : public testsupport::HprmFolderTest {
protected:
    HostPassTest() {
        // The filter learns everything from the host's maps.
        Filter()._repositoryMap = nullptr;
        Filter()._serviceUrl.clear();
        repository_->Remove(u"CTInfo");
        // The URL is given with a trailing slash; EndSync later writes it to the root without the
        // slash.
        repository_->SetStr(u"KIVO.WebServiceURL", CStdStr(service_.BaseUrl()) + u"/");
    }

    // One pass over the root folder's listed children, as the host makes it.
    void WalkListed() {
        USHORT subFolders = 0;
        ASSERT_EQ(filter_->raw_GetSubFolderCount(&subFolders), S_OK);
        for (USHORT i = 0; i < subFolders; ++i) {
            TestPropertyMap* map = NewMap();
            ASSERT_EQ(filter_->raw_GetSubFolderBasicProps(i, map), S_OK);
            ASSERT_EQ(filter_->raw_SetSubFolderProperties(i, map), S_OK);
            subFolders_.push_back(map);
        }
        USHORT items = 0;
        ASSERT_EQ(filter_->raw_GetItemCount(&items), S_OK);
        for (USHORT i = 0; i < items; ++i) {
            TestPropertyMap* map = NewMap();
            // The item calls take a SHORT index, while the count comes back as a USHORT.
            ASSERT_EQ(filter_->raw_GetItemBasicProps(static_cast<SHORT>(i), map), S_OK);
            ASSERT_EQ(filter_->raw_SetItemProperties(static_cast<SHORT>(i), map), S_OK);
            items_.push_back(map);
        }
    }
    LONG MoreItems() {
        // Starts at -1, so a call that leaves the value unset fails both the 1 and the 0 checks.
        LONG more = -1;
        EXPECT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
        return more;
    }

    std::vector<TestPropertyMap*> subFolders_;
    std::vector<TestPropertyMap*> items_;
};

TEST_F(HostPassTest, AContainerOfSeveralPagesIsSyncedPassByPass) {
    // With two per page and the newest first (Inner 04-06, First 04-05, Second 04-04, Third
    // 04-03), page one lists Inner and First. Page two holds First and Second, but only Second is
    // new; page three holds Second and Third, and only Third is new.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000002"});
    const std::int64_t inner = AddFolder(container_, "Inner", "I/1", "2024-04-06T10:00:00Z");
    const std::int64_t first = AddDocument(container_, "First", "2024-04-05T10:00:00Z");
    const std::int64_t second = AddDocument(container_, "Second", "2024-04-04T10:00:00Z");
    const std::int64_t third = AddDocument(container_, "Third", "2024-04-03T10:00:00Z");
    service_.Model()->database.documentsOnlyWithinFolders = true;
    const std::u16string location = Location(Uri(container_));

    ASSERT_EQ(filter_->raw_StartSync(0, repository_, 0), S_OK);
    EXPECT_EQ(repository_->Str(u"HPRMDatabaseInfo"), u"45-Records");
    _bstr_t error;
    ASSERT_EQ(filter_->raw_SetSyncStartPointByString(_bstr_t(location.c_str()), error.GetAddress()),
              S_OK);
    TestPropertyMap* root = NewMap();
    ASSERT_EQ(Filter().raw_SetMainFolderProperties(root), S_OK);
    EXPECT_EQ(root->Num(u"Quellix.MainFolder"), 1);
    EXPECT_TRUE(root->Has(u"CTInfo"));
    EXPECT_FALSE(root->Has(u"Quellix.NoDocsAllowed"));

    // First pass: the sub-folder and the newest document.
    const auto start = [&] {
        // Every pass starts from the same root map; the paging position is carried between passes,
        // so the filter must keep state across them.
        return filter_->raw_SetSyncStartPoint(root, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE, 1,
                                              VARIANT_FALSE);
    };
    ASSERT_EQ(start(), S_OK);
    EXPECT_EQ(root->Str(u"KIVO.RecordType"), Uri(sample_.folderType));
    EXPECT_EQ(root->Str(u"KIVO.LoginNameForUser"), u"Alice Archer");
    EXPECT_EQ(root->Str(u"KIVO.LoginUriForUser"), Uri(sample_.person));
    WalkListed();
    ASSERT_EQ(subFolders_.size(), 1u);
    EXPECT_EQ(subFolders_[0]->Str(u"Quellix.FromServerShortItemId"), Location(Uri(inner)));
    EXPECT_EQ(subFolders_[0]->Str(u"KIVO.RecordType"), Uri(sample_.folderType));
    EXPECT_FALSE(subFolders_[0]->Has(u"Quellix.NoDocsAllowed")) << "a folder takes documents";
    ASSERT_EQ(items_.size(), 1u);
    EXPECT_EQ(items_[0]->Str(u"Quellix.FromServerFileId"), Uri(first));
    // Who made the record and when come with the listing, before any download.
    EXPECT_EQ(items_[0]->Str(u"KIVO.ServerCreator"), Uri(sample_.person));
    EXPECT_EQ(items_[0]->Str(u"KIVO.ServerCreated"), u"2024-01-01T00:00:00.0000000");
    ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(root), S_OK);
    // The token ends with the date and URI of the last document listed, where the next pass
    // resumes.
    EXPECT_EQ(root->Str(u"ChangeToken"), u"3;full;2024-04-05T10:00:00.0000000;" + Uri(first));
    EXPECT_EQ(MoreItems(), 1);

    // Each next pass re-reads the last record listed, and lists what follows it.
    const auto pass = [&](std::int64_t expected) {
        items_.clear();
        subFolders_.clear();
        ASSERT_EQ(start(), S_OK);
        WalkListed();
        EXPECT_TRUE(subFolders_.empty());
        ASSERT_EQ(items_.size(), 1u);
        EXPECT_EQ(items_[0]->Str(u"Quellix.FromServerFileId"), Uri(expected));
        ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(root), S_OK);
    };
    pass(second);
    EXPECT_EQ(MoreItems(), 1);
    // The last pass: the listing is complete.
    pass(third);
    // Once the listing is complete, the change token is emptied and each batch's last record is
    // kept in custom properties.
    EXPECT_EQ(root->Str(u"ChangeToken"), u"");
    EXPECT_EQ(root->CustomStr(u"KIVONumBatches"), u"3");
    EXPECT_EQ(root->CustomStr(u"KIVOBatch2"), Uri(second));
    EXPECT_EQ(root->CustomStr(u"KIVOBatch3"), Uri(third));
    EXPECT_EQ(MoreItems(), 0);

    ASSERT_EQ(filter_->raw_EndSync(0, 0), S_OK);
    EXPECT_EQ(root->Str(u"KIVO.WebServiceURL"), CStdStr(service_.BaseUrl()));
    // Across all passes and EndSync, ReadObject is expected only twice.
    EXPECT_EQ(RequestsTo("ReadObject").size(), 2u) << "the root's record type and mask, once";
}

}  // namespace
