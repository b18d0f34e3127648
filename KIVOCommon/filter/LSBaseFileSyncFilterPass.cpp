// Pass control: opening and closing syncs and passes, listing and re-listing, and the
// pass-level questions of the host.

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/com/ComError.h"

namespace {

constexpr const char* kStartPointSite = "LSBaseFileSyncFilter::raw_SetSyncStartPoint";
constexpr const char* kPreContentSite = "LSBaseFileSyncFilter::raw_PreContentSyncFolderUpdate";

// The part of `location` after its last backslash; all of it when there is none.
CStdStr LeafName(const CStdStr& location) {
    // "Sites\\Team\\Docs" gives "Docs". A location ending in a backslash gives an empty leaf name.
    const auto slash = location.rfind(u'\\');
    return slash == CStdStr::npos ? location : CStdStr(location.substr(slash + 1));
}

}  // namespace

ContentMode LSBaseFileSyncFilter::ContentModeFromFlags(VARIANT_BOOL noItems,
                                                       VARIANT_BOOL noSubFolders) {
    // Only VARIANT_TRUE counts as set.
    const bool itemsOff = noItems == VARIANT_TRUE;
    const bool subFoldersOff = noSubFolders == VARIANT_TRUE;
    // Both flags set gives Nothing; only noItems gives SubFolders; only noSubFolders gives Items;
    // neither gives Both. A flag value of 1, not being VARIANT_TRUE (-1), leaves its kind listed.
    if (itemsOff) {
        return subFoldersOff ? ContentMode::Nothing : ContentMode::SubFolders;
    }
    return subFoldersOff ? ContentMode::Items : ContentMode::Both;
}

HRESULT LSBaseFileSyncFilter::ListContents(ILSPropertyMap* folderMap, ContentMode mode) {
    // Every per-item and per-folder cache is cleared before GetContents, so an index from the new
    // listing never meets a name, hash, date or property map left from the previous one.
    _subFolderNames.clear();
    _subFolderLocations.clear();
    _itemNames.clear();
    _itemLocations.clear();
    _itemProperties.clear();
    _subFolderProperties.clear();
    _contentHashes.clear();
    _lastModifiedCache.clear();
    return GetContents(folderMap, mode);
}

CStdStr LSBaseFileSyncFilter::ListingErrorText(HRESULT hr) {
    // Trailing CR/LF is stripped from the system text. When no text remains, the code is shown as
    // eight hex digits instead.
    CStdStr text(_com_error(hr).ErrorMessage());
    text.TrimRight(u"\r\n");
    if (text.empty()) {
        text.Format(u"Error: %08x", HResultBits(hr));
    }
    return text;
}

HRESULT LSBaseFileSyncFilter::TellFailure(ILSPropertyMap* folderMap, HRESULT hr) const {
    // The reason is written only for a failure, only with a folder map, and only when one was
    // recorded. Callers clear _failureReason first, so a reason from an earlier call is not
    // reported again.
    if (FAILED(hr) && folderMap != nullptr && !_failureReason.empty()) {
        LSPropertyHelpers::trySetStrProp(folderMap, NamedProperties::QuellixSyncIssueMessage,
                                         _failureReason);
    }
    return hr;
}

HRESULT LSBaseFileSyncFilter::raw_StartSync(LONG /*unused1*/, ILSPropertyMap* repositoryMap,
                                            LONG /*unused2*/) {
    return GuardedCall("LSBaseFileSyncFilter::raw_StartSync", __FILE__, __LINE__, [&] {
        // Held for the whole sync so AddServerMapLines can fetch field info. The field-set cache
        // is reset so nothing from a previous sync is reused.
        _repositoryMap = repositoryMap;
        _itemFieldSetCache.Reset();
        _headerOnly = false;
        GetRepositoryProperties();
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_EndSync(LONG /*unused1*/, LONG /*unused2*/) {
    return GuardedCall("LSBaseFileSyncFilter::raw_EndSync", __FILE__, __LINE__, [&] {
        StoreRepositoryProperties();
        _repositoryMap = nullptr;
        // The field set holds the host's maps: let them go with the sync.
        _itemFieldSetCache.Reset();
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_SetSyncStartPoint(ILSPropertyMap* folderMap,
                                                    VARIANT_BOOL tryParseLocation,
                                                    VARIANT_BOOL noItems, VARIANT_BOOL noSubFolders,
                                                    LONG startPointArgument,
                                                    VARIANT_BOOL /*unused*/) {
    // Cleared before the guarded work, so only a reason recorded during this call can reach
    // TellFailure.
    _failureReason.clear();
    const HRESULT result = GuardedCall(kStartPointSite, __FILE__, __LINE__, [&] {
        _contentMode = ContentModeFromFlags(noItems, noSubFolders);
        // A start-point pass describes listed items, not the folder itself. _listed stays false
        // until a listing succeeds, and _relistNeeded is cleared for the new pass.
        _mainFolderPass = false;
        _listed = false;
        _headerOnly = false;
        _relistNeeded = false;
        _startPointArgument = startPointArgument;
        _folderLocation = GetFolderLocation(folderMap);
        _folderMap = folderMap;
        _repositoryLocation = LSPropertyHelpers::getStrProp(
            folderMap, NamedProperties::QuellixRepositoryLocation, CStdStr());
        _filterPropertyName = LSPropertyHelpers::getStrProp(
            folderMap, NamedProperties::FilterPropertyName, CStdStr());
        _filterPropertyValue = LSPropertyHelpers::getStrProp(
            folderMap, NamedProperties::FilterPropertyValue, CStdStr());
        // When the location parses, nothing is listed and _listed stays false, so the next
        // raw_PreContentSyncFolderUpdate does the listing.
        if (tryParseLocation != 0 && ParseSyncLocation(folderMap)) {
            return S_OK;
        }
        const HRESULT hr = ListContents(folderMap, _contentMode);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Error getting contents";
            return hr;
        }
        _listed = true;
        return S_OK;
    });
    return TellFailure(folderMap, result);
}

HRESULT LSBaseFileSyncFilter::raw_SetSyncStartPointByString(BSTR startPoint, BSTR* errorText) {
    return GuardedCall("LSBaseFileSyncFilter::raw_SetSyncStartPointByString", __FILE__, __LINE__,
                       [&] {
                           LS_LOG_DIAG << "LSBaseFileSyncFilter::raw_SetSyncStartPointByString";
                           // A string start point begins a main-folder pass: the item calls then
                           // describe the start folder itself, not listed items.
                           _mainFolderPass = true;
                           _listed = false;
                           _headerOnly = false;
                           CStdStr text = BstrToStdStr(startPoint);
                           _startPointText = text;
                           // Prepare, resolve and validate run in this order, each possibly
                           // rewriting `text`. The first failure is returned, leaving
                           // _folderLocation unchanged.
                           HRESULT hr = PrepareStartPoint(text);
                           if (FAILED(hr)) {
                               return hr;
                           }
                           hr = ResolveStartPoint(text);
                           if (FAILED(hr)) {
                               return hr;
                           }
                           hr = ValidateStartPoint(text, errorText);
                           if (FAILED(hr)) {
                               return hr;
                           }
                           _folderLocation = text;
                           _folderLeafName = LeafName(text);
                           // Listed with no folder map and ContentMode::Nothing. A failure is
                           // reported to the caller as E_FAIL plus error text, not as the
                           // listing's own code.
                           hr = ListContents(nullptr, ContentMode::Nothing);
                           if (FAILED(hr)) {
                               if (errorText != nullptr) {
                                   *errorText = ListingErrorText(hr).AllocSysString();
                               }
                               LS_LOG_ERROR << "Error getting contents";
                               return E_FAIL;
                           }
                           _listed = true;
                           UpdateContentTypeInfo();
                           return S_OK;
                       });
}

HRESULT LSBaseFileSyncFilter::ResolveStartPoint(CStdStr& startPoint) {
    // A non-empty start point is kept as given; only an empty one is asked of the object's own
    // start-point provider.
    if (!startPoint.empty()) {
        return S_OK;
    }
    // Null when the object does not answer the interface; any other failure throws.
    const ILSStartPointProviderPtr provider(static_cast<ILSSyncFilter2*>(this));
    if (!provider) {
        return E_INVALIDARG;
    }
    _bstr_t text;
    const HRESULT hr = provider->raw_GetStartPoint(text.GetAddress());
    if (FAILED(hr)) {
        return hr;
    }
    startPoint = CStdStr(text);
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_PreContentSyncFolderUpdate(ILSPropertyMap* folderMap,
                                                             VARIANT_BOOL noItems,
                                                             VARIANT_BOOL noSubFolders) {
    _failureReason.clear();
    const HRESULT result = GuardedCall(kPreContentSite, __FILE__, __LINE__, [&] {
        _contentMode = ContentModeFromFlags(noItems, noSubFolders);
        // The existing listing is reused unless nothing is listed yet or a create or delete set
        // _relistNeeded. This method never clears that flag, so after such a change every later
        // call relists until the next raw_SetSyncStartPoint.
        if (!_relistNeeded && _listed) {
            return S_OK;
        }
        return ListContents(folderMap, _contentMode);
    });
    return TellFailure(folderMap, result);
}

HRESULT LSBaseFileSyncFilter::raw_PostContentSyncFolderUpdate(ILSPropertyMap* folderMap) {
    return GuardedCall("LSBaseFileSyncFilter::raw_PostContentSyncFolderUpdate", __FILE__, __LINE__,
                       [&] { return StoreChangeToken(folderMap); });
}

HRESULT LSBaseFileSyncFilter::raw_HasMoreItemsAvailable(LONG* more) {
    return GuardedCall("LSBaseFileSyncFilter::raw_HasMoreItemsAvailable", __FILE__, __LINE__, [&] {
        *more = HasMoreItems() ? 1 : 0;
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_GetFilterNames(BSTR* first, BSTR* second) {
    return GuardedCall("LSBaseFileSyncFilter::raw_GetFilterNames", __FILE__, __LINE__, [&] {
        const CStdStr name = GetFilterName();
        *first = name.AllocSysString();
        *second = name.AllocSysString();
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_GetKeyPropertyTag(BSTR* propertyName) {
    return GuardedCall("LSBaseFileSyncFilter::raw_GetKeyPropertyTag", __FILE__, __LINE__, [&] {
        *propertyName = GetKeyPropertyName().AllocSysString();
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_IsDeleted(BSTR key, LONG isFolder) {
    return GuardedCall("LSBaseFileSyncFilter::raw_IsDeleted", __FILE__, __LINE__, [&] {
        // Elements of a kind that the pass did not list are not deleted.
        if (_contentMode == ContentMode::Nothing ||
            (_contentMode == ContentMode::SubFolders && isFolder == 0) ||
            (_contentMode == ContentMode::Items && isFolder != 0)) {
            return S_FALSE;
        }
        // A null BSTR is passed on as an empty key.
        return IsDeletedRemote(key == nullptr ? u"" : key, isFolder);
    });
}
