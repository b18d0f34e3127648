/*
 * Opens a filter class's protected members to tests. The template derives from the given filter
 * type and re-declares its protected fields and operations with using-declarations in a public
 * section. A test can then read or set the listing arrays, caches and settings and call helper
 * operations directly. It adds no state or behaviour of its own. Every name listed must exist in
 * Filter, or the instantiation fails to compile.
 */
#pragma once
// A concrete sync filter with the base filter's protected state and operations made public,
// so that a test can look at the filter's state and call the operations directly.

#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"

namespace testsupport {

// The destructor below uses override, so Filter must have a virtual destructor.
template <class Filter>
class OpenBaseFilter : public Filter {
public:
    using Filter::_contentHashes;
    using Filter::_contentMode;
    using Filter::_ctInfo;
    using Filter::_filterPropertyName;
    using Filter::_filterPropertyValue;
    using Filter::_folderLeafName;
    using Filter::_folderLocation;
    using Filter::_folderMap;
    using Filter::_headerOnly;
    using Filter::_itemFieldSetCache;
    using Filter::_itemLocations;
    using Filter::_itemNames;
    using Filter::_itemProperties;
    using Filter::_lastModifiedCache;
    using Filter::_listed;
    using Filter::_mainFolderPass;
    using Filter::_nameValuePairsForRootFolder;
    using Filter::_profileName;
    using Filter::_relistNeeded;
    using Filter::_repositoryLocation;
    using Filter::_repositoryMap;
    using Filter::_shutdownInformer;
    using Filter::_startPointArgument;
    using Filter::_startPointText;
    using Filter::_subFolderLocations;
    using Filter::_subFolderNames;
    using Filter::_subFolderProperties;
    using Filter::AddFile;
    using Filter::CacheLastModified;
    using Filter::FixMessageClassForMsgFile;
    using Filter::GetEmailFileIdPropertyName;
    using Filter::GetFieldSetInfoOrThrow;
    using Filter::GetFolderLocation;
    using Filter::GetHashForLocalFile;
    using Filter::GetItemProperty;
    using Filter::GetLocalItemPath;
    using Filter::GetOverrideMessageStoreName;
    using Filter::GetStoredRemoteFileId;
    using Filter::GetStringHash;
    using Filter::GetSubFolderProperty;
    using Filter::HashOfNoData;
    using Filter::HasInterimVersion;
    using Filter::IsShutdownRequested;
    using Filter::MakeValidFileName;
    using Filter::NoRemoteDate;
    using Filter::raw_SetMainFolderProperties;
    using Filter::SetItemProperty;
    using Filter::SetMainFolderProperty;
    using Filter::SetMapiProperties;
    using Filter::SetSubFolderProperty;
    using Filter::SetupFileUrl;
    using Filter::SetupFolderUrl;
    using Filter::StoreRemoteFileId;
    using Filter::UseExternalAttachments;

protected:
    // Protected, so an OpenBaseFilter is made only as the base of a further derived class, never
    // on its own.
    OpenBaseFilter() = default;
    ~OpenBaseFilter() override = default;
};

}  // namespace testsupport
