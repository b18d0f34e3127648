/*
 * Tests the HPRM filter's fixed hooks, and how its COM raw_ methods report them to the host. It
 * also covers the "more items" answer, which follows the listing's continuation, the state of a
 * newly created filter, and which added interfaces the object answers and with what codes.
 * Filter() reaches the implementation and filter_ the COM object of the HprmFilterTest fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "tests/support/HostCallHelpers.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using testsupport::BstrOut;
using testsupport::HprmFilterTest;

using KIVOHPRMSyncFilterImplTest = HprmFilterTest;

TEST_F(KIVOHPRMSyncFilterImplTest, TheConstantHooksAnswerTheirFixedValues) {
    auto& filter = Filter();
    EXPECT_EQ(filter.GetFilterName(), u"HPRM");
    EXPECT_EQ(filter.GetSettingsPrefix(), u"HPRMSync");
    EXPECT_EQ(filter.GetPathSeparator(), u"/");
    EXPECT_EQ(filter.GetKeyPropertyName(), u"Quellix.FromServerFileId");
    EXPECT_TRUE(filter.AllowsDuplicateNames());
    EXPECT_TRUE(filter.UsesRemoteFileIds());
    // Any start point is accepted, and no remote last-modified date is ever given, even for a
    // numeric id.
    EXPECT_EQ(filter.PrepareStartPoint(u"anything"), S_OK);
    SYSTEMTIME date{};
    EXPECT_FALSE(filter.GetLastModifiedDateRemote(u"4294967297", &date));

    // Preset text shows that ValidateStartPoint leaves the out parameter untouched on success; the
    // test frees it itself.
    BSTR errorText = SysAllocString(u"untouched");
    EXPECT_EQ(filter.ValidateStartPoint(u"", &errorText), S_OK);
    EXPECT_EQ(std::u16string(errorText), u"untouched");
    SysFreeString(errorText);

    // Not found for every name, numeric ones included, and the identity passed in is left
    // unchanged.
    for (const char16_t* name : {u"", u"Budget.docx", u"4294967297"}) {
        CStdStr identity(u"kept");
        EXPECT_EQ(filter.GetRemoteFileIdFromName(name, identity), MAPI_E_NOT_FOUND);
        EXPECT_EQ(identity, u"kept");
    }
}

TEST_F(KIVOHPRMSyncFilterImplTest, TheHostSeesTheFilterNameAndKeyProperty) {
    BstrOut first;
    BstrOut second;
    ASSERT_EQ(filter_->raw_GetFilterNames(&first.value, &second.value), S_OK);
    EXPECT_EQ(first.Text(), u"HPRM");
    EXPECT_EQ(second.Text(), u"HPRM");

    BstrOut key;
    // The key property tag is queried through the manual-deletions interface of the same object.
    ILSManualDeletionsSyncFilterPtr deletions(filter_);
    ASSERT_EQ(deletions->raw_GetKeyPropertyTag(&key.value), S_OK);
    EXPECT_EQ(key.Text(), u"Quellix.FromServerFileId");

    VARIANT_BOOL duplicates = VARIANT_FALSE;
    ASSERT_EQ(filter_->get_AllowsDuplicateNames(&duplicates), S_OK);
    EXPECT_EQ(duplicates, VARIANT_TRUE);
}

// The answer follows continuationStart alone: empty gives 0, and any text gives nonzero.
TEST_F(KIVOHPRMSyncFilterImplTest, MoreItemsFollowTheContinuation) {
    LONG more = -1;
    ASSERT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
    EXPECT_EQ(more, 0);
    EXPECT_FALSE(Filter().HasMoreItems());

    Filter()._listing.continuationStart = u"1001";
    EXPECT_TRUE(Filter().HasMoreItems());
    ASSERT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
    EXPECT_NE(more, 0);
}

// A new listing starts out as full, with completion time 0, every flag false and every text and
// list empty.
TEST_F(KIVOHPRMSyncFilterImplTest, ANewFilterStartsFromItsInitialState) {
    const auto& filter = Filter();
    EXPECT_TRUE(filter._listing.isFullListing);
    EXPECT_EQ(filter._listing.fullListingCompletedAt, 0.0);
    EXPECT_FALSE(filter._listing.isClassificationFolder);
    EXPECT_FALSE(filter._listing.batchMode);
    EXPECT_FALSE(filter._listing.batchesLoaded);
    EXPECT_FALSE(filter._listing.folderCommandIdsFetched);
    EXPECT_FALSE(filter._listing.contentRemovalsFetched);
    EXPECT_TRUE(filter._listing.continuationStart.empty());
    EXPECT_TRUE(filter._folderUri.empty());
    EXPECT_TRUE(filter._lastPartRecordUris.empty());
    EXPECT_FALSE(filter._extensionsCalls);
}

// Every interface the filter adds is answered, and each answers its own unnamed slots:
// E_NOTIMPL for the added interfaces, S_OK for the base's header-only one of the same name.
TEST_F(KIVOHPRMSyncFilterImplTest, TheAddedInterfacesAnswerTheirUnnamedSlots) {
    ILSQueryRepositoryPtr query(filter_);
    ILSLockingSyncFilterPtr locking(filter_);
    ILSOnlineCheckPtr online(filter_);
    ILSDirectCopyMovePtr move(filter_);
    ILSHeaderOnlySyncPtr headerOnly(filter_);
    ASSERT_TRUE(query && locking && online && move && headerOnly);
    EXPECT_TRUE(ILSAddFolderPtr(filter_));
    EXPECT_TRUE(ILSNeedsExtensionsCallsPtr(filter_));
    EXPECT_TRUE(ILSCreateSendLinkPtr(filter_));
    EXPECT_TRUE(ILSEditDocPropsSyncFilterPtr(filter_));
    EXPECT_TRUE(ILSFilterDisposePtr(filter_));

    EXPECT_EQ(query->raw_unnamedA(), E_NOTIMPL);
    // Even a null argument just gives E_NOTIMPL.
    EXPECT_EQ(locking->raw_Checkin(nullptr), E_NOTIMPL);
    EXPECT_EQ(online->raw_unnamedA(1, 2, 3, 4, 5, 6), E_NOTIMPL);
    EXPECT_EQ(move->raw_unnamedA(), E_NOTIMPL);
    EXPECT_EQ(move->raw_unnamedB(), E_NOTIMPL);
    EXPECT_EQ(move->raw_unnamedC(), E_NOTIMPL);
    EXPECT_EQ(headerOnly->raw_unnamedA(), S_OK);
}

}  // namespace
