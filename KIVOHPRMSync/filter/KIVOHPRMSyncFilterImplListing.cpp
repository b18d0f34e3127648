/*
 * Lists a folder's children from the service. GetContents trims _folderLocation, splits it into a
 * service URL and a target, and strips the classification prefix. It then picks one branch by the
 * target's form: a made-by search, a first-revision query, a classification folder, or a record
 * container (record favourites included). Each branch fills the parallel subfolder and item
 * vectors and the per-listing state in _listing. Only after the branch returns does GetContents
 * report unconvertible children, store the service clock and, for the main folder, store the login
 * user and folder-creation permission. _listingCallOpen is set by ResetListing and cleared only on
 * a normal return, so an exception leaves it set.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "KIVOHPRMSync/filter/MadeBySearch.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/RevisionSearch.h"
#include "KIVOHPRMSync/filter/SearchPager.h"

namespace {

constexpr const char16_t* kClassificationFavorites = u"ClassificationFavorites";
// The folder message of a listing call that passed over children, and how many it names.
constexpr const char16_t* kUnconvertibleLead = u"Not listed as their text cannot be converted: ";
// At most this many children are named in the folder message; the rest are only counted.
constexpr size_t kMostUnconvertibleNamed = 20;
// Both %s are filled in order: the service URL, then the search word ("top", "favorite" or
// "parent:<uri>").
constexpr const char16_t* kClassificationSearch =
    u"%s/Classification?properties=Name,Url,EnabledCommandIds&cid_SelectedIds=NewRecord&q=%s"
    u"&format=json";

// The classification target goes into the search URLs as it stands: below the top only a
// plain decimal or the favourites target the filter writes is accepted.
void CheckClassificationTarget(const CStdStr& target, bool isTop, bool isFavorites) {
    // The top level needs no check, as its search is the fixed word "top".
    if (isTop) {
        return;
    }
    if (!isFavorites) {
        // Called only for its check, which throws on a target that is not a record uri; the parsed
        // value is dropped.
        ParseRecordUri(target);
        return;
    }
    // The favourites target must match exactly.
    if (target != kClassificationFavorites) {
        LS_LOG_ERROR << "Invalid classification target: \"" << target << "\"";
        throw E_INVALIDARG;
    }
}

// The record search of the container `uri`: its clients' matters for a container of the
// usual behaviour "Client", its matter's records for "Matter" (any case), else its contents.
CStdStr ContainerQuery(const RecordTypeEntries& containerTypes, const CStdStr& recordType,
                       const CStdStr& uri) {
    // The default query, used when the type is empty, unknown or of another behaviour.
    const CStdStr contents = u"container:" + uri;
    if (recordType.empty()) {
        return contents;
    }
    const RecordTypeEntry* entry =
        FindRecordTypeEntry(containerTypes, ParseRecordTypeUri(recordType));
    if (entry == nullptr) {
        return contents;
    }
    // e.g. container 42 of a "Client" type lists "clientRecord:42 and type:[behaviour:matter]".
    if (entry->UsualBehaviour.Equals(u"Client")) {
        return FormatString(u"clientRecord:%s and type:[behaviour:matter]", uri);
    }
    if (entry->UsualBehaviour.Equals(u"Matter")) {
        return FormatString(u"matterRecord:%s", uri);
    }
    return contents;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::GetContents(ILSPropertyMap* folderMap, ContentMode mode) {
    ResetListing();
    // Slashes at both ends are trimmed before the location is copied into _folderUri and split.
    _folderLocation.TrimLeft(u"/").TrimRight(u"/");
    _folderUri = _folderLocation;
    // SplitFolderLocation may overwrite _serviceUrl and _folderUri with the split parts, so the
    // prefix check below sees the target, not the whole location.
    const ListedFolder folder = SplitFolderLocation(folderMap);
    const CStdStr prefix(kClassificationPrefix);
    if (_folderUri.starts_with(prefix)) {
        _listing.isClassificationFolder = true;
        _folderUri.erase(0, prefix.size());
    }
    // Nothing mode returns once the folder kind is known, skipping the unconvertible report, the
    // service clock and the main-folder facts.
    if (mode == ContentMode::Nothing) {
        LS_LOG_DIAG << "Nothing to sync";
        _listingCallOpen = false;
        return S_OK;
    }
    // Made-by and first-revision targets are recognised before the classification flag is
    // consulted.
    if (const CStdStr madeBy(kMadeByPrefix); _folderUri.starts_with(madeBy)) {
        SyncMadeBySearch(folderMap, CStdStr(_folderUri.substr(madeBy.size())));
    } else if (const CStdStr revision(kFirstRevisionPrefix); _folderUri.starts_with(revision)) {
        SyncFirstRevision(CStdStr(_folderUri.substr(revision.size())));
    } else if (_listing.isClassificationFolder) {
        SyncClassificationFolder(folder.isClassificationFavorites, mode);
    } else {
        SyncContainerFolder(folderMap, folder, mode);
    }
    // Reached only when the chosen branch did not throw.
    ReportUnconvertibleChildren(folderMap);
    StoreServiceClock(folderMap);
    _listingCallOpen = false;
    // A null map counts as the main folder in SplitFolderLocation, but no facts can be stored on
    // it.
    if (folder.isMainFolder && folderMap != nullptr) {
        StoreMainFolderFacts(folderMap);
    }
    return S_OK;
}

void KIVOHPRMSyncFilterImpl::ResetListing() {
    // Each group of location vectors is cleared only when its names vector is already empty.
    if (_subFolderNames.empty()) {
        _subFolderLocations.clear();
        _subFolderUrls.clear();
    }
    if (_itemNames.empty()) {
        _itemLocations.clear();
        _itemUrls.clear();
        _itemRevisions.clear();
        _itemServerRevisions.clear();
        _itemServerCreated.clear();
        _itemServerCreators.clear();
    }
    // _listing is reset on every call, unlike the child vectors above.
    _listing = {};
    // Until the listing ends well, the post-content update stores nothing on the folder.
    _listingCallOpen = true;
}

KIVOHPRMSyncFilterImpl::ListedFolder KIVOHPRMSyncFilterImpl::SplitFolderLocation(
    ILSPropertyMap* folderMap) {
    ListedFolder folder;
    // A location of another service URL, or one with "%3B" in its URL, is split as well.
    if (!_serviceUrl.empty() && _folderLocation.find(kLocationSeparator) == CStdStr::npos) {
        return folder;
    }
    TakeFolderLocation(_folderLocation, folder.isRecordFavorites, folder.isClassificationFavorites);
    bool found = false;
    // The main folder is one with no map, or one whose QuellixMainFolder number property is
    // present and equal to 1.
    folder.isMainFolder =
        folderMap == nullptr ||
        (LSPropertyHelpers::hasNumProp(folderMap, NamedProperties::QuellixMainFolder, found) == 1 &&
         found);
    return folder;
}

void KIVOHPRMSyncFilterImpl::SyncContainerFolder(ILSPropertyMap* folderMap,
                                                 const ListedFolder& folder, ContentMode mode) {
    // Validates the container uri up front; a malformed one throws before any service call.
    if (!folder.isRecordFavorites) {
        ParseRecordUri(_folderUri);
    }
    const RecordTypeEntries containerTypes =
        GetRecordTypes(_serviceUrl, _repositoryMap, true, _shutdownInformer);
    // Record favourites list by the "favorite" search with an empty _folderUri, which
    // CanListIncrementally reads as the favourites.
    if (folder.isRecordFavorites) {
        _folderUri.clear();
        _folderQuery = u"favorite";
    } else {
        _folderQuery = ContainerQuery(
            containerTypes, GetFolderRecordType(folderMap, folder.isMainFolder), _folderUri);
    }
    SyncContainerRecords(folderMap, _folderQuery, containerTypes, mode, false);
}

void KIVOHPRMSyncFilterImpl::SyncMadeBySearch(ILSPropertyMap* folderMap, const CStdStr& target) {
    _folderQuery = MadeByQuery(target);
    _listing.withContainer = true;
    const RecordTypeEntries containerTypes =
        GetRecordTypes(_serviceUrl, _repositoryMap, true, _shutdownInformer);
    // Made-by searches always list items only, whatever mode the caller asked for.
    SyncContainerRecords(folderMap, _folderQuery, containerTypes, ContentMode::Items, false);
}

CStdStr KIVOHPRMSyncFilterImpl::GetFolderRecordType(ILSPropertyMap* folderMap, bool isMainFolder) {
    if (folderMap == nullptr) {
        return CStdStr();
    }
    CStdStr recordType =
        LSPropertyHelpers::getStrProp(folderMap, NamedProperties::KIVORecordType, CStdStr());
    // Only the main folder fetches a missing type from the service, then stores it on its map and
    // as a main folder property; other folders go on without a type.
    if (recordType.empty() && isMainFolder) {
        recordType = GetRecordType(_folderUri, _serviceUrl, _shutdownInformer, false);
        LSPropertyHelpers::setStrProp(folderMap, NamedProperties::KIVORecordType, recordType);
        SetMainFolderProperty(CStdStr(NamedProperties::KIVORecordType), recordType);
    }
    return recordType;
}

void KIVOHPRMSyncFilterImpl::SyncClassificationFolder(bool isClassificationFavorites,
                                                      ContentMode mode) {
    const bool isTop = _folderUri.Equals(u"top");
    CheckClassificationTarget(_folderUri, isTop, isClassificationFavorites);
    // "top" for the top level, "favorite" for classification favourites, otherwise "parent:<uri>".
    const CStdStr search = isTop                       ? CStdStr(u"top")
                           : isClassificationFavorites ? CStdStr(u"favorite")
                                                       : u"parent:" + _folderUri;
    GetClassificationChildren(FormatString(kClassificationSearch, _serviceUrl, search));
    // The top level lists classifications only, no records.
    if (isTop) {
        return;
    }
    CStdStr query = u"classification:" + _folderUri;
    const RecordTypeEntries containerTypes =
        GetRecordTypes(_serviceUrl, _repositoryMap, true, _shutdownInformer);
    SyncContainerRecords(_folderMap, query, containerTypes, mode, true);
}

void KIVOHPRMSyncFilterImpl::GetClassificationChildren(const CStdStr& url) {
    // ExcludeCount spares the service the total count; each page is then requested by its start
    // offset.
    const CStdStr pagedUrl = url + FormatString(u"&pageSize=%d&ExcludeCount=true", GetPageSize());
    LONG count = 0;
    if (IsMaxItemsReached(count)) {
        return;
    }
    SearchPager::ForEachPage(
        "Classification search",
        [&](LONG start, Json::Value& reply) {
            Json::Reader reader;
            ReadServicePage(pagedUrl + FormatString(u"&start=%d", start), reader, reply);
        },
        [&](const Json::Value& reply) {
            // count grows only for accepted children, so unconvertible ones do not use up the
            // MaxItems budget. The callback's result decides whether another page is read.
            for (const Json::Value& child : ListedResults(reply)) {
                if (IsMaxItemsReached(count)) {
                    return false;
                }
                if (!IsConvertible(child, "Classification")) {
                    continue;
                }
                AddClassificationChild(child);
                ++count;
            }
            return !IsMaxItemsReached(count);
        });
}

void KIVOHPRMSyncFilterImpl::AddClassificationChild(const Json::Value& child) {
    // The key is the classification prefix plus the decimal uri, or the prefix alone when "Uri" is
    // missing; it keys both the location and the permission mask.
    const CStdStr key = kClassificationPrefix + GetJsonIntAsWString(child, "Uri", CStdStr());
    _subFolderLocations.push_back(MakeLocation(_serviceUrl, key));
    _subFolderNames.push_back(GetPropertyValueText(child, "ClassificationName"));
    _subFolderUrls.push_back(GetPropertyValueText(child, "Url"));
    // emplace keeps an earlier mask when the same key is listed again.
    _listing.childPermMasks.emplace(key,
                                    GeneratePermMaskForItem(child, PermissionKind::Classification,
                                                            GetJsonInt(child, "Uri", 0)));
}

bool KIVOHPRMSyncFilterImpl::IsConvertible(const Json::Value& child, const char* kind) {
    if (HasConvertibleTexts(child, kind)) {
        return true;
    }
    const Json::Value& uri = JsonMember(child, "Uri");
    // Records the kind and uri for the folder message, e.g. "Classification 17", with "?" when the
    // uri is not an integer.
    _listing.unconvertibleChildren.push_back(
        CStdStr(kind) + u" " + (uri.isIntegral() ? RecordUriText(uri.asInt64()) : CStdStr(u"?")));
    return false;
}

void KIVOHPRMSyncFilterImpl::ReportUnconvertibleChildren(ILSPropertyMap* folderMap) {
    if (folderMap == nullptr) {
        return;
    }
    const _bstr_t& name = NamedProperties::QuellixSyncIssueFolderMessage;
    if (_listing.unconvertibleChildren.empty()) {
        // Only the listing's own message is taken back: another tells of something else.
        if (LSPropertyHelpers::getStrProp(folderMap, name, CStdStr())
                .starts_with(kUnconvertibleLead)) {
            LSPropertyHelpers::setStrProp(folderMap, name, CStdStr());
        }
        return;
    }
    // Example: 25 unconvertible children give the first 20 joined by ", ", followed by " and 5
    // more".
    const size_t named = std::min(_listing.unconvertibleChildren.size(), kMostUnconvertibleNamed);
    CStdStr message = kUnconvertibleLead +
                      JoinStrings(std::vector<CStdStr>(_listing.unconvertibleChildren.begin(),
                                                       _listing.unconvertibleChildren.begin() +
                                                           static_cast<std::ptrdiff_t>(named)),
                                  u", ");
    if (named < _listing.unconvertibleChildren.size()) {
        message += u" and " +
                   CStdStr(std::to_string(_listing.unconvertibleChildren.size() - named)) +
                   u" more";
    }
    LSPropertyHelpers::setStrProp(folderMap, name, message);
}

void KIVOHPRMSyncFilterImpl::StoreServiceClock(ILSPropertyMap* folderMap) {
    if (folderMap == nullptr) {
        return;
    }
    // A failed write is logged and swallowed, so a listing that succeeded is not failed by it.
    try {
        LSPropertyHelpers::setStrProp(folderMap, NamedProperties::KIVOServiceClock,
                                      _listing.serviceClock);
    } catch (...) {
        HandleInterfaceException("KIVOHPRMSyncFilterImpl::GetContents", __FILE__, __LINE__,
                                 nullptr);
    }
}

void KIVOHPRMSyncFilterImpl::StoreMainFolderFacts(ILSPropertyMap* folderMap) {
    try {
        // GetLoginUser throws on a failed call; the catch below swallows that, and the facts after
        // the throw are then not stored.
        const LoginUser user = GetLoginUser();
        LSPropertyHelpers::setStrProp(folderMap, NamedProperties::KIVOLoginNameForUser, user.name);
        LSPropertyHelpers::setStrProp(folderMap, NamedProperties::KIVOLoginUriForUser, user.uri);
        // Folder creation is disabled (1) when CanAddFolders is false.
        const HRESULT hr = folderMap->put_ItemBool(NamedProperties::KIVODisableFolderCreation,
                                                   CanAddFolders() ? 0 : 1);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to set foldercreation property on repository " << LogHr(hr);
        }
    } catch (...) {
        HandleInterfaceException("KIVOHPRMSyncFilterImpl::GetContents", __FILE__, __LINE__,
                                 nullptr);
    }
}
