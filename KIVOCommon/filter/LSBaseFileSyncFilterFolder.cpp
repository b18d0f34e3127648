// Folder properties: the synced root (main) folder, the identity and the full property set of
// listed sub-folders, and a folder's browser address. Also the small write helpers that the
// folder and item writers share.

#include "CorvaneCommon/CLSHash.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"

using LSPropertyHelpers::trySetStrProp;

namespace {

// These texts prefix the log lines and thrown-failure messages of the two folder writers.
constexpr const char* kMainFolderSite = "LSBaseFileSyncFilter::raw_SetMainFolderProperties";
constexpr const char* kSubFolderSite = "LSBaseFileSyncFilter::raw_SetSubFolderProperties";

// The one-byte true of the folder flags.
constexpr boolean kTrue = 1;

// An exact match only; this name makes a folder be marked with SPIsList.
bool IsListFolder(const CStdStr& name) {
    return name.Equals(u"IsListFolder");
}

// Marks a folder as taking no documents; a failure is logged under `site`.
HRESULT MarkNoDocsAllowed(ILSPropertyMap* folderMap, const char* site) {
    // The HRESULT is returned rather than thrown, so the caller decides whether the failure ends
    // the call.
    const HRESULT hr = folderMap->put_ItemBool(NamedProperties::QuellixNoDocsAllowed, kTrue);
    if (FAILED(hr)) {
        LS_LOG_ERROR << site << "Failed to set QuellixNoDocsAllowed property on folder "
                     << LogHr(hr);
    }
    return hr;
}

}  // namespace

// ---- Shared write helpers ----

void LSBaseFileSyncFilter::ThrowOnFailure(HRESULT hr, const char* site, const char* message) {
    // The bare HRESULT is thrown, not a _com_error, after logging site and message.
    if (FAILED(hr)) {
        LS_LOG_ERROR << site << message << LogHr(hr);
        throw hr;
    }
}

// A non-empty mask from the read-only check wins outright. Otherwise readOnly chooses between the
// read-only and full masks.
CStdStr LSBaseFileSyncFilter::PermissionMask(bool readOnly, const CStdStr& mask, const char* site) {
    if (!mask.empty()) {
        return mask;
    }
    if (!readOnly) {
        return CStdStr(NamedProperties::PermMaskFull);
    }
    LS_LOG_DIAG << site << " : folder is readonly";
    return CStdStr(NamedProperties::PermMaskReadOnly);
}

void LSBaseFileSyncFilter::CheckSubFolderIndex(unsigned index) const {
    // Any index at or past the number of listed sub-folder names throws E_INVALIDARG.
    if (index >= _subFolderNames.size()) {
        LS_LOG_ERROR << "No listed sub-folder " << index;
        throw E_INVALIDARG;
    }
}

// ---- Main folder ----

HRESULT LSBaseFileSyncFilter::raw_SetMainFolderProperties(ILSPropertyMap* folderMap) {
    // The reason is cleared before each call, so TellFailure sees only a reason set during this
    // call.
    _failureReason.clear();
    const HRESULT result = GuardedCall(kMainFolderSite, __FILE__, __LINE__, [&] {
        if (folderMap == nullptr) {
            return E_POINTER;
        }
        // From here on the repository properties of the sync are the main folder's, and the
        // field set is loaded for them anew.
        _repositoryMap = folderMap;
        // The item field set cache is keyed on the repository map, so it is reset now that the map
        // is replaced.
        _itemFieldSetCache.Reset();
        const CStdStr filterName = GetFilterName();
        // The five texts are written in order. The first failed write throws and leaves the later
        // ones unwritten.
        const std::pair<const _bstr_t*, CStdStr> texts[] = {
            {&NamedProperties::QuellixRepositoryType, filterName},
            {&NamedProperties::QuellixRepositoryTypeDisplayName, filterName},
            {&NamedProperties::QuellixRepositoryLocation, _folderLocation},
            {&NamedProperties::KIVORepositoryOriginalLocation, _startPointText},
            {&NamedProperties::QuellixFolderLocation, _folderLocation},
        };
        for (const auto& [name, value] : texts) {
            ThrowOnFailure(trySetStrProp(folderMap, *name, value), kMainFolderSite,
                           ": put_ItemStr failed ");
        }
        // Index -1 stands for the main folder. Its return is dropped, but a failing URL hook or
        // write throws from inside.
        SetupFolderUrl(_folderLocation, -1, folderMap);
        ThrowOnFailure(folderMap->put_ItemNum(NamedProperties::QuellixSyncDisabled, 0),
                       kMainFolderSite, ": put_ItemNum failed ");
        ThrowOnFailure(folderMap->put_ItemNum(NamedProperties::QuellixMainFolder, 1),
                       kMainFolderSite, ": put_ItemNum failed ");

        bool readOnly = false;
        CStdStr mask;
        // A failure here returns without throwing, leaving the properties above already written.
        const HRESULT hr = isItemReadOnly(_folderLocation, &readOnly, &mask);
        if (FAILED(hr)) {
            return hr;
        }
        ThrowOnFailure(trySetStrProp(folderMap, NamedProperties::KIVOPermMask2,
                                     PermissionMask(readOnly, mask, kMainFolderSite)),
                       kMainFolderSite, ": put_ItemStr for permissions failed ");
        if (!CanAddFolders()) {
            ThrowOnFailure(
                folderMap->put_ItemBool(NamedProperties::KIVODisableFolderCreation, kTrue), "",
                "Failed to set foldercreation property on repository ");
        }
        if (!_ctInfo.empty()) {
            ThrowOnFailure(trySetStrProp(folderMap, NamedProperties::CTInfo, _ctInfo), "",
                           ": put_ItemStr failed ");
        }
        // Each root pair is written as a string. An IsListFolder name also sets SPIsList, whose
        // result is not checked.
        for (const auto& [name, value] : _nameValuePairsForRootFolder) {
            ThrowOnFailure(trySetStrProp(folderMap, _bstr_t(name.c_str()), value), "",
                           "_nameValuePairsForRootFolder put_ItemStr failed ");
            if (IsListFolder(name)) {
                folderMap->put_ItemBool(NamedProperties::SPIsList, kTrue);
            }
        }
        if (!AreDocsAllowedInMainFolder()) {
            const HRESULT marked = MarkNoDocsAllowed(folderMap, kMainFolderSite);
            if (FAILED(marked)) {
                return marked;
            }
        }
        return S_OK;
    });
    // Every outcome, success or failure, passes through TellFailure with the folder map.
    return TellFailure(folderMap, result);
}

// ---- Listed sub-folders ----

HRESULT LSBaseFileSyncFilter::raw_GetSubFolderBasicProps(USHORT index,
                                                         ILSPropertyMap* subFolderMap) {
    // The write results here are not checked. The unique id is the hash of the remote location,
    // and the version id is always 1.
    return GuardedCall("LSBaseFileSyncFilter::raw_GetSubFolderBasicProps", __FILE__, __LINE__, [&] {
        if (subFolderMap == nullptr) {
            return E_POINTER;
        }
        CheckSubFolderIndex(index);
        const CStdStr name = _subFolderNames[index];
        const CStdStr location = GetSubFolderRemoteLocation(index);
        trySetStrProp(subFolderMap, NamedProperties::UniqueId, GetLocationHash(location));
        subFolderMap->put_ItemNum(NamedProperties::VersionId, 1);
        trySetStrProp(subFolderMap, NamedProperties::DisplayName,
                      GetSubFolderDisplayName(index, name));
        trySetStrProp(subFolderMap, NamedProperties::QuellixRepositoryLocation, location);
        LS_LOG_DIAG << "LSBaseFileSyncFilter::raw_GetSubFolderBasicProps"
                    << ": Sub Folder props: " << name << ", " << location;
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_SetSubFolderProperties(USHORT index,
                                                         ILSPropertyMap* subFolderMap) {
    return GuardedCall(kSubFolderSite, __FILE__, __LINE__, [&] {
        if (subFolderMap == nullptr) {
            return E_POINTER;
        }
        CheckSubFolderIndex(index);
        ILSPropertyMap* const map = subFolderMap;
        const CStdStr name = _subFolderNames[index];
        const CStdStr location = GetSubFolderRemoteLocation(index);

        // The identity follows only when the folder took its repository type.
        if (SUCCEEDED(
                trySetStrProp(map, NamedProperties::QuellixRepositoryType, GetFilterName()))) {
            trySetStrProp(map, NamedProperties::QuellixRepositoryLocation, location);
            trySetStrProp(map, NamedProperties::QuellixFolderLocation, location);
            SetupFolderUrl(location, index, map);
            trySetStrProp(map, NamedProperties::QuellixFromServerFileName, name);
            StoreRemoteFileId(location, map, false);
        }

        // A forceReadOnly of "1" skips isItemReadOnly. The mask then stays empty, so the read-only
        // mask is written.
        bool readOnly = GetSubFolderProperty(index, u"forceReadOnly", u"0") == u"1";
        CStdStr mask;
        if (!readOnly) {
            ThrowOnFailure(isItemReadOnly(location, &readOnly, &mask), kSubFolderSite,
                           ": isItemReadOnly failed ");
        }
        ThrowOnFailure(trySetStrProp(map, NamedProperties::KIVOPermMask2,
                                     PermissionMask(readOnly, mask, kSubFolderSite)),
                       kSubFolderSite, ": put_ItemStr for permissions failed ");
        LS_LOG_DIAG << kSubFolderSite << ": Set Sub Folder props: " << name << ", " << location;

        // hr is reused below and is what the call finally returns unless a later step replaces it.
        HRESULT hr = SetFilterSubFolderProperties(index, map);
        ThrowOnFailure(hr, kSubFolderSite,
                       ": put_ItemStr for SetFilterSubFolderProperties failed ");

        // Each named property gets a number only when the gathered text is non-empty; the text is
        // turned into an integer by StringToInt.
        const std::pair<const _bstr_t*, const char*> numbers[] = {
            {&NamedProperties::KIVOCustomDirectoryIconIndex,
             "Failed to set KIVOCustomDirectoryIconIndexPropName property on property map"},
            {&NamedProperties::QuellixBackgroundSyncDisabled,
             "Failed to set RepositoryBackgroundSyncDisabledPropName property on property map"},
        };
        for (const auto& [property, failure] : numbers) {
            const CStdStr gathered = GetSubFolderProperty(index, CStdStr(*property), CStdStr());
            if (!gathered.empty()) {
                hr = map->put_ItemNum(*property, StringToInt(gathered));
                if (FAILED(hr)) {
                    LS_LOG_ERROR << kSubFolderSite << failure;
                    return hr;
                }
            }
        }

        // The property list can be shorter than the name list, so an index without an entry skips
        // the copy.
        if (index < _subFolderProperties.size()) {
            const CStdStr prefix = GetFilterName() + u"-";
            // Only properties named with the filter prefix are copied, so for a filter "Foo" that
            // means "Foo-Color", plus the two record-type names. IsListFolder is checked apart
            // from that test.
            for (const auto& [property, value] : _subFolderProperties[index]) {
                if (property.starts_with(prefix) ||
                    property.Equals(NamedProperties::KIVORecordType) ||
                    property.Equals(NamedProperties::KIVOAddFolderRecordType)) {
                    trySetStrProp(map, _bstr_t(property.c_str()), value);
                }
                if (IsListFolder(property)) {
                    map->put_ItemBool(NamedProperties::SPIsList, kTrue);
                }
            }
        }

        // Reaching here, hr holds a success code from SetFilterSubFolderProperties or the last
        // number write. Only a failed no-docs mark turns it into a failure.
        if (!AreDocsAllowedInSubFolder()) {
            hr = MarkNoDocsAllowed(map, kSubFolderSite);
        }
        return hr;
    });
}

// ---- Browser address ----

HRESULT LSBaseFileSyncFilter::SetupFolderUrl(const CStdStr& location, LONG index,
                                             ILSPropertyMap* folderMap) {
    // The folder's browser address comes from GetFolderUrl and is stored under
    // QuellixFolderLocationUrl.
    CStdStr url;
    const HRESULT found = GetFolderUrl(location, url, index);
    return StoreUrl(found, url, folderMap, NamedProperties::QuellixFolderLocationUrl,
                    "LSBaseFileSyncFilter::SetupFolderUrl", ": GetFolderUrl failed ");
}

// A failed hook throws. An empty url writes nothing and returns the hook's result, while a
// non-empty url is written and a failed write throws.
HRESULT LSBaseFileSyncFilter::StoreUrl(HRESULT found, const CStdStr& url, ILSPropertyMap* map,
                                       const _bstr_t& name, const char* site,
                                       const char* hookFailure) {
    ThrowOnFailure(found, site, hookFailure);
    if (url.empty()) {
        return found;
    }
    const HRESULT hr = trySetStrProp(map, name, url);
    ThrowOnFailure(hr, site, ": put_ItemStr failed ");
    return hr;
}
