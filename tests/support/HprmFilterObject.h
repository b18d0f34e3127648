#pragma once
// The HPRM filter in tests: TestHprmFilter makes the filter's hooks, members and operations
// public (and the base's, OpenBaseFilter), and HprmFilterObject is its COM object, answering
// the base filter's interfaces and the nine the HPRM filter adds (FilterObject).
//
// The using-declarations follow the topics of KIVOHPRMSyncFilterImpl.h: a topic's functions
// and members are made public in its own section.

#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "tests/support/OpenBaseFilter.h"
#include "tests/support/TestFilterObject.h"

namespace testsupport {

class TestHprmFilter : public OpenBaseFilter<KIVOHPRMSyncFilterImpl> {
public:
    // ---- The class and its constant hooks ----
    using KIVOHPRMSyncFilterImpl::AllowsDuplicateNames;
    using KIVOHPRMSyncFilterImpl::CanAddFolders;
    using KIVOHPRMSyncFilterImpl::GetFilterName;
    using KIVOHPRMSyncFilterImpl::GetKeyPropertyName;
    using KIVOHPRMSyncFilterImpl::GetPathSeparator;
    using KIVOHPRMSyncFilterImpl::GetRemoteFileIdFromName;
    using KIVOHPRMSyncFilterImpl::GetSettingsPrefix;
    using KIVOHPRMSyncFilterImpl::PrepareStartPoint;
    using KIVOHPRMSyncFilterImpl::UsesRemoteFileIds;
    using KIVOHPRMSyncFilterImpl::ValidateStartPoint;

    // ---- Members ----
    using KIVOHPRMSyncFilterImpl::_batchedIds;
    using KIVOHPRMSyncFilterImpl::_contentRemovals;
    using KIVOHPRMSyncFilterImpl::_extensionsCalls;
    using KIVOHPRMSyncFilterImpl::_folderQuery;
    using KIVOHPRMSyncFilterImpl::_folderUri;
    using KIVOHPRMSyncFilterImpl::_itemRevisions;
    using KIVOHPRMSyncFilterImpl::_itemServerRevisions;
    using KIVOHPRMSyncFilterImpl::_itemUrls;
    using KIVOHPRMSyncFilterImpl::_lastPartRecordUris;
    using KIVOHPRMSyncFilterImpl::_listing;
    using KIVOHPRMSyncFilterImpl::_serviceUrl;
    using KIVOHPRMSyncFilterImpl::_subFolderUrls;

    // ---- Locations and repository properties ----
    using KIVOHPRMSyncFilterImpl::GetLoginUserName;
    using KIVOHPRMSyncFilterImpl::GetRepositoryProperties;
    using KIVOHPRMSyncFilterImpl::ParseSyncLocation;
    using KIVOHPRMSyncFilterImpl::StoreRepositoryProperties;

    // ---- Repository query ----
    // ---- SDK access path ----
    using KIVOHPRMSyncFilterImpl::CallSDK;
    using KIVOHPRMSyncFilterImpl::CallSDKDocProps;
    using KIVOHPRMSyncFilterImpl::GetUseSDK;

    // ---- Send link and extensions ----

    // ---- Folder listing ----
    using KIVOHPRMSyncFilterImpl::GetClassificationChildren;
    using KIVOHPRMSyncFilterImpl::GetContents;
    using KIVOHPRMSyncFilterImpl::SyncClassificationFolder;

    // ---- Search pages and listed items ----
    using KIVOHPRMSyncFilterImpl::BuildContentQueryUrl;
    using KIVOHPRMSyncFilterImpl::GetContentPropertySetName;
    using KIVOHPRMSyncFilterImpl::GetFileUrl;
    using KIVOHPRMSyncFilterImpl::GetFolderUrl;
    using KIVOHPRMSyncFilterImpl::GetItemRemoteLocation;
    using KIVOHPRMSyncFilterImpl::GetItemRemoteVersion;
    using KIVOHPRMSyncFilterImpl::GetPropsToSync;
    using KIVOHPRMSyncFilterImpl::GetRecordPropertyList;
    using KIVOHPRMSyncFilterImpl::GetSubFolderRemoteLocation;
    using KIVOHPRMSyncFilterImpl::MakeRecordNumberSafe;
    using KIVOHPRMSyncFilterImpl::SyncContainerRecords;
    using KIVOHPRMSyncFilterImpl::SyncSubContainers;

    // ---- Paging and change token ----
    using KIVOHPRMSyncFilterImpl::GetRecordsPage;
    using KIVOHPRMSyncFilterImpl::HasMoreItems;
    using KIVOHPRMSyncFilterImpl::StoreBatchIds;
    using KIVOHPRMSyncFilterImpl::StoreChangeToken;

    // ---- Incremental listing ----
    using KIVOHPRMSyncFilterImpl::ApplyIncrementalSyncQuery;
    using KIVOHPRMSyncFilterImpl::GetIncrementalSyncSettings;
    using KIVOHPRMSyncFilterImpl::LoadIncrementalSyncSettings;

    // ---- Record JSON to item properties ----
    using KIVOHPRMSyncFilterImpl::GetFromUserValue;
    using KIVOHPRMSyncFilterImpl::GetReceivedDateValue;
    using KIVOHPRMSyncFilterImpl::GetToUserValue;
    using KIVOHPRMSyncFilterImpl::GetUdfFieldValue;
    using KIVOHPRMSyncFilterImpl::SetPropsFromRecordJson;

    // ---- Permission masks ----
    using KIVOHPRMSyncFilterImpl::GeneratePermMaskForItem;
    using KIVOHPRMSyncFilterImpl::GetEnabledCommandIds;
    using KIVOHPRMSyncFilterImpl::GetPermMaskForUri;
    using KIVOHPRMSyncFilterImpl::isItemReadOnly;

    // ---- Check-out ----
    using KIVOHPRMSyncFilterImpl::CheckoutRecord;
    using KIVOHPRMSyncFilterImpl::CheckoutUserDiffers;
    using KIVOHPRMSyncFilterImpl::get_IsCheckedOut;
    using KIVOHPRMSyncFilterImpl::UndoCheckoutRecord;

    // ---- Online check ----
    using KIVOHPRMSyncFilterImpl::FilterFullCheckHasNoChanges;
    using KIVOHPRMSyncFilterImpl::FindChangedServerProps;
    using KIVOHPRMSyncFilterImpl::GetRecordByUri;

    // ---- Single-item refresh ----
    using KIVOHPRMSyncFilterImpl::RetrieveIndividualItemToPathProperties;

    // ---- Download and remote hash ----
    using KIVOHPRMSyncFilterImpl::CopyFileToLocal;
    using KIVOHPRMSyncFilterImpl::GetRemoteFileHash;

    // ---- Upload ----
    using KIVOHPRMSyncFilterImpl::BuildRecordFormFields;
    using KIVOHPRMSyncFilterImpl::CopyFileRemote;
    using KIVOHPRMSyncFilterImpl::GetDatabaseDenyClosedContainers;
    using KIVOHPRMSyncFilterImpl::GetParentRecordUri;

    // ---- Record metadata requests ----
    // ---- User location search ----

    // ---- Create folder ----
    using KIVOHPRMSyncFilterImpl::CreateFolderRemote;

    // ---- Rename and update ----
    using KIVOHPRMSyncFilterImpl::RenameFileRemote;
    using KIVOHPRMSyncFilterImpl::RenameFolderRemote;
    using KIVOHPRMSyncFilterImpl::UpdateProperties;

    // ---- Deletion detection ----
    using KIVOHPRMSyncFilterImpl::DoesItemExistRemote;
    using KIVOHPRMSyncFilterImpl::GetLastModifiedDateRemote;
    using KIVOHPRMSyncFilterImpl::IsDeletedRemote;

    // ---- Delete ----
    using KIVOHPRMSyncFilterImpl::DeleteFileRemote;
    using KIVOHPRMSyncFilterImpl::DeleteFileRevisionRemote;
    using KIVOHPRMSyncFilterImpl::DeleteFolderRemote;

    // ---- Direct move ----

    // ---- Record-type catalogue ----
    using KIVOHPRMSyncFilterImpl::_parsedRecordTypes;
    using KIVOHPRMSyncFilterImpl::FindRecordTypeLevel;
    using KIVOHPRMSyncFilterImpl::GetCTInfo;
    using KIVOHPRMSyncFilterImpl::GetFieldDefinitions;
    using KIVOHPRMSyncFilterImpl::GetRecordTypes;
    using KIVOHPRMSyncFilterImpl::UpdateContentTypeInfo;

    // ---- Documents-allowed rules ----
    using KIVOHPRMSyncFilterImpl::AreDocsAllowedInMainFolder;
    using KIVOHPRMSyncFilterImpl::IsDocAdditionBlocked;
    using KIVOHPRMSyncFilterImpl::SetFilterSubFolderProperties;

    // ---- Add folder ----
    using KIVOHPRMSyncFilterImpl::GetRecordTypesForNewFolder;

    // ---- Field set ----
    using KIVOHPRMSyncFilterImpl::GetFieldSetInfoInternal;
};

// The COM object of a test filter derived from KIVOHPRMSyncFilterImpl (a test may derive from
// TestHprmFilter to stand in for a hook); create it with Create().
template <class Filter>
using HprmObjectOf = FilterObject<Filter, ILSQueryRepository, ILSLockingSyncFilter, ILSAddFolder,
                                  ILSOnlineCheck, ILSNeedsExtensionsCalls, ILSCreateSendLink,
                                  ILSEditDocPropsSyncFilter, ILSDirectCopyMove, ILSFilterDispose>;
using HprmFilterObject = HprmObjectOf<TestHprmFilter>;

}  // namespace testsupport
