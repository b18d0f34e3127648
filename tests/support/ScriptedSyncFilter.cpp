/*
 * Implements the scripted test filter: each overridden hook first passes through Enter, which
 * appends one log line and then throws or calls whatever the script names for that hook, and only
 * afterwards reads its answer from script_. Hooks with plain answers return fields of
 * SyncFilterScript, looking up per-location tables where they have them. Hooks the base also
 * implements fall back to LSBaseFileSyncFilter when the script leaves them unset. GetContents
 * feeds the scripted listing into the base's protected name, location and property lists, while
 * itemVersions_ and itemServerRevisions_ hold per-item answers the base lists have no place for,
 * indexed the same way. Tests change the script between calls through Script() and read the log
 * through Calls().
 */
#include "tests/support/ScriptedSyncFilter.h"

#include <fstream>

#include "platform/text/CodePage.h"

namespace testsupport {

namespace {

// Converts through the platform's code-page helper, giving the UTF-8 form that the call log uses.
std::string Text(const std::u16string& text) {
    return platform::Utf16ToUtf8(text);
}

// Only whether a map was passed is logged, never its contents, so a log line cannot tell two maps
// apart.
std::string MapText(const ILSPropertyMap* map) {
    return map == nullptr ? "null" : "map";
}

// Takes long long so that LONG, USHORT, unsigned and the 1/0 of a bool all print in decimal
// through one overload.
std::string Number(long long value) {
    return std::to_string(value);
}

// Returns a default-constructed value, an empty string for the text maps, when the key is absent;
// unlike operator[] it never inserts, so it works on the script's maps without changing them.
template <class Map>
typename Map::mapped_type Lookup(const Map& map, const std::u16string& key) {
    const auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

}  // namespace

ScriptedSyncFilter::ScriptedSyncFilter() {
    // Uses the same text as the default SyncFilterScript::settingsPrefix; changing the script's
    // prefix later does not change this call, which runs before a test can reach the script.
    InitSettings(u"TestSync");
}

ScriptedSyncFilter::~ScriptedSyncFilter() = default;

void ScriptedSyncFilter::Enter(const std::string& hook, const std::vector<std::string>& args) {
    std::string line = hook;
    for (const std::string& arg : args) {
        line += " " + arg;
    }
    // The line is recorded before any scripted throw, so a hook that fails still shows in Calls();
    // for example, hook "GetContents" with args {"map", "2"} records "GetContents map 2".
    calls_.push_back(line);
    // A scripted HRESULT takes precedence: when a hook is in both throws and raises, the raises
    // callback never runs.
    const auto thrown = script_.throws.find(hook);
    if (thrown != script_.throws.end()) {
        throw thrown->second;
    }
    const auto raised = script_.raises.find(hook);
    if (raised != script_.raises.end()) {
        // The callback runs inside the hook, so whatever it throws leaves the hook before it reads
        // any answer or writes any output parameter.
        raised->second();
    }
}

CStdStr ScriptedSyncFilter::GetFilterName() {
    Enter("GetFilterName");
    return script_.filterName;
}

CStdStr ScriptedSyncFilter::GetSettingsPrefix() {
    Enter("GetSettingsPrefix");
    return script_.settingsPrefix;
}

HRESULT ScriptedSyncFilter::ValidateStartPoint(const CStdStr& startPoint, BSTR* errorText) {
    Enter("ValidateStartPoint", {Text(startPoint)});
    // The error text is written only when the result fails, the scripted text is not empty and the
    // caller passed somewhere to put it; otherwise *errorText is left as it was. AllocSysString
    // allocates a new BSTR on each such call.
    if (FAILED(script_.validateStartPoint) && !script_.validateErrorText.empty() &&
        errorText != nullptr) {
        *errorText = CStdStr(script_.validateErrorText).AllocSysString();
    }
    return script_.validateStartPoint;
}

HRESULT ScriptedSyncFilter::DoesItemExistRemote(const CStdStr& nameOrId, bool* exists) {
    Enter("DoesItemExistRemote", {Text(nameOrId)});
    *exists = script_.existingRemote.count(nameOrId) != 0;
    return script_.doesItemExistRemote;
}

bool ScriptedSyncFilter::GetLastModifiedDateRemote(const CStdStr& location, SYSTEMTIME* date) {
    Enter("GetLastModifiedDateRemote", {Text(location)});
    const auto found = script_.remoteDates.find(location);
    if (found == script_.remoteDates.end()) {
        // The date output is left untouched for an unlisted location.
        return false;
    }
    *date = found->second;
    return true;
}

HRESULT ScriptedSyncFilter::CopyFileRemote(const CStdStr& localPath, const CStdStr& name,
                                           ILSPropertyMap* item, bool existsOnServer,
                                           CStdStr& identity) {
    // Logged, for example, as "CopyFileRemote local.txt doc.txt null 0" for an unmapped item that
    // is not on the server.
    Enter("CopyFileRemote",
          {Text(localPath), Text(name), MapText(item), Number(existsOnServer ? 1 : 0)});
    // identity keeps the caller's value when the scripted result fails.
    if (SUCCEEDED(script_.copyFileRemote)) {
        identity = script_.uploadedIdentity;
    }
    return script_.copyFileRemote;
}

HRESULT ScriptedSyncFilter::RenameFileRemote(const CStdStr& identity, const CStdStr& newName) {
    Enter("RenameFileRemote", {Text(identity), Text(newName)});
    return script_.renameFileRemote;
}

HRESULT ScriptedSyncFilter::RenameFolderRemote(const CStdStr& location, const CStdStr& displayName,
                                               ILSPropertyMap* folderMap) {
    Enter("RenameFolderRemote", {Text(location), Text(displayName), MapText(folderMap)});
    return script_.renameFolderRemote;
}

HRESULT ScriptedSyncFilter::CopyFileToLocal(const CStdStr& location, const CStdStr& localPath,
                                            ILSPropertyMap* item, const CStdStr& progressLabel) {
    Enter("CopyFileToLocal", {Text(location), Text(localPath), MapText(item), Text(progressLabel)});
    // The local file is created only when the result succeeds and the location has scripted
    // content; a successful copy of an unlisted location writes nothing.
    const auto content = script_.remoteContents.find(location);
    if (SUCCEEDED(script_.copyFileToLocal) && content != script_.remoteContents.end()) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the hook returns; binary mode keeps the content byte for byte.
        std::ofstream(Text(localPath), std::ios::binary) << content->second;
    }
    return script_.copyFileToLocal;
}

HRESULT ScriptedSyncFilter::GetContents(ILSPropertyMap* folderMap, ContentMode mode) {
    // The mode is logged as its underlying number.
    Enter("GetContents", {MapText(folderMap), Number(static_cast<LONG>(mode))});
    const ScriptedListing& listing = script_.listing;
    // A failing listing returns before it touches the base's lists, so nothing is appended and no
    // main-folder property is set.
    if (FAILED(listing.result)) {
        return listing.result;
    }
    if (mode == ContentMode::SubFolders || mode == ContentMode::Both) {
        ListSubFolders(listing.subFolders);
    }
    if (mode == ContentMode::Items || mode == ContentMode::Both) {
        ListItems(listing.items);
    }
    // Main-folder properties are set in every mode, after the sub-folders and items. A success
    // code other than S_OK, such as S_FALSE, is still returned after the listing.
    for (const auto& [name, value] : listing.mainFolderProperties) {
        SetMainFolderProperty(name, value);
    }
    return listing.result;
}

void ScriptedSyncFilter::ListSubFolders(const std::vector<ScriptedElement>& subFolders) {
    for (const ScriptedElement& element : subFolders) {
        // The index is taken before the push, so it is the new element's position in the base's
        // lists, which may already hold earlier entries; for example, with two names already
        // listed, the element gets index 2.
        const auto index = static_cast<unsigned>(_subFolderNames.size());
        _subFolderNames.push_back(element.name);
        _subFolderLocations.push_back(element.location);
        // An element with no properties makes no SetSubFolderProperty call.
        for (const auto& [name, value] : element.properties) {
            SetSubFolderProperty(index, name, value);
        }
    }
}

void ScriptedSyncFilter::ListItems(const std::vector<ScriptedElement>& items) {
    // An empty base list means a fresh listing, so the side vectors are reset to stay in step with
    // _itemNames; appending to a non-empty list keeps their earlier entries.
    if (_itemNames.empty()) {
        itemVersions_.clear();
        itemServerRevisions_.clear();
    }
    for (const ScriptedElement& element : items) {
        const auto index = static_cast<unsigned>(_itemNames.size());
        _itemNames.push_back(element.name);
        _itemLocations.push_back(element.location);
        itemVersions_.push_back(element.version);
        itemServerRevisions_.push_back(element.serverRevision);
        for (const auto& [name, value] : element.properties) {
            SetItemProperty(index, name, value);
        }
        // The cache entry is set only when the element has a date; otherwise _lastModifiedCache
        // gets no entry for that index.
        if (element.lastModified) {
            _lastModifiedCache[index] = *element.lastModified;
        }
    }
}

HRESULT ScriptedSyncFilter::GetRemoteFileHash(const CStdStr& location, CStdStr& hash,
                                              CStdStr* /*failure*/) {
    Enter("GetRemoteFileHash", {Text(location)});
    // hash is assigned even when the scripted result fails, and is empty for an unlisted location;
    // the failure text parameter is never written.
    hash = Lookup(script_.remoteHashes, location);
    return script_.getRemoteFileHash;
}

HRESULT ScriptedSyncFilter::isItemReadOnly(const CStdStr& location, bool* readOnly,
                                           CStdStr* permissionMask) {
    Enter("isItemReadOnly", {Text(location)});
    *readOnly = script_.readOnly.count(location) != 0;
    // The mask is written only when the caller asks for it.
    if (permissionMask != nullptr) {
        *permissionMask = Lookup(script_.permissionMasks, location);
    }
    return script_.isItemReadOnly;
}

HRESULT ScriptedSyncFilter::IsDeletedRemote(PCWSTR key, LONG isFolder) {
    // A null key is logged and looked up as empty text, giving a line such as "IsDeletedRemote  1"
    // with two spaces.
    const std::u16string text = key == nullptr ? std::u16string() : std::u16string(key);
    Enter("IsDeletedRemote", {Text(text), Number(isFolder)});
    // A scripted answer replaces the deletedKeys lookup for every key.
    if (script_.isDeletedRemote) {
        return *script_.isDeletedRemote;
    }
    return script_.deletedKeys.count(text) != 0 ? S_OK : S_FALSE;
}

HRESULT ScriptedSyncFilter::CreateFolderRemote(LONG hostValue, const CStdStr& parentLocation,
                                               const CStdStr& name, ILSPropertyMap* newFolderMap,
                                               CStdStr& newLocation) {
    Enter("CreateFolderRemote",
          {Number(hostValue), Text(parentLocation), Text(name), MapText(newFolderMap)});
    // newLocation keeps the caller's value when the scripted result fails.
    if (SUCCEEDED(script_.createFolderRemote)) {
        newLocation = script_.createdLocation;
    }
    return script_.createFolderRemote;
}

HRESULT ScriptedSyncFilter::DeleteFileRemote(const CStdStr& identity, CStdStr& message) {
    Enter("DeleteFileRemote", {Text(identity)});
    // message is written whatever the result, including on failure.
    message = script_.deleteMessage;
    return script_.deleteFileRemote;
}

HRESULT ScriptedSyncFilter::GetRemoteFileIdFromName(const CStdStr& name, CStdStr& identity) {
    Enter("GetRemoteFileIdFromName", {Text(name)});
    const auto found = script_.idsByName.find(name);
    // An unlisted name answers MAPI_E_NOT_FOUND and leaves identity untouched; no scripted HRESULT
    // controls this hook.
    if (found == script_.idsByName.end()) {
        return MAPI_E_NOT_FOUND;
    }
    identity = found->second;
    return S_OK;
}

CStdStr ScriptedSyncFilter::GetItemRemoteLocation(unsigned index) {
    Enter("GetItemRemoteLocation", {Number(index)});
    // at() throws std::out_of_range for an index past the listed items.
    return _itemLocations.at(index);
}

CStdStr ScriptedSyncFilter::GetItemServerRevision(unsigned index) {
    // Not passed through Enter, so it is never logged, and throws or raises cannot make it throw.
    const std::optional<std::u16string>& revision = itemServerRevisions_.at(index);
    return revision ? CStdStr(*revision) : LSBaseFileSyncFilter::GetItemServerRevision(index);
}

LONG ScriptedSyncFilter::GetItemRemoteVersion(unsigned index) {
    Enter("GetItemRemoteVersion", {Number(index)});
    // Elements default to version 1 unless the script sets one.
    return itemVersions_.at(index);
}

CStdStr ScriptedSyncFilter::GetSubFolderRemoteLocation(unsigned index) {
    Enter("GetSubFolderRemoteLocation", {Number(index)});
    // at() throws std::out_of_range for an index past the listed sub-folders.
    return _subFolderLocations.at(index);
}

HRESULT ScriptedSyncFilter::SetFilterSubFolderProperties(USHORT index,
                                                         ILSPropertyMap* subFolderMap) {
    Enter("SetFilterSubFolderProperties", {Number(index), MapText(subFolderMap)});
    return script_.setFilterSubFolderProperties;
}

CStdStr ScriptedSyncFilter::GetPathSeparator() {
    Enter("GetPathSeparator");
    return script_.pathSeparator;
}

HRESULT ScriptedSyncFilter::StoreRepositoryProperties() {
    Enter("StoreRepositoryProperties");
    return script_.storeRepositoryProperties;
}

HRESULT ScriptedSyncFilter::GetRepositoryProperties() {
    Enter("GetRepositoryProperties");
    return script_.getRepositoryProperties;
}

HRESULT ScriptedSyncFilter::PrepareStartPoint(const CStdStr& startPoint) {
    Enter("PrepareStartPoint", {Text(startPoint)});
    return script_.prepareStartPoint;
}

HRESULT ScriptedSyncFilter::GetFolderUrl(const CStdStr& location, CStdStr& url, LONG index) {
    Enter("GetFolderUrl", {Text(location), Number(index)});
    url = Lookup(script_.folderUrls, location);
    return script_.getFolderUrl;
}

HRESULT ScriptedSyncFilter::GetFileUrl(const CStdStr& location, CStdStr& url, LONG index) {
    Enter("GetFileUrl", {Text(location), Number(index)});
    url = Lookup(script_.fileUrls, location);
    return script_.getFileUrl;
}

bool ScriptedSyncFilter::ParseSyncLocation(ILSPropertyMap* folderMap) {
    Enter("ParseSyncLocation", {MapText(folderMap)});
    // value_or evaluates its argument first, so the base's ParseSyncLocation runs on every call
    // even when the script answers; the same holds for each hook below that uses value_or.
    return script_.parseSyncLocation.value_or(LSBaseFileSyncFilter::ParseSyncLocation(folderMap));
}

bool ScriptedSyncFilter::HasMoreItems() {
    Enter("HasMoreItems");
    return script_.hasMoreItems.value_or(LSBaseFileSyncFilter::HasMoreItems());
}

bool ScriptedSyncFilter::AllowsDuplicateNames() {
    Enter("AllowsDuplicateNames");
    return script_.allowsDuplicateNames.value_or(LSBaseFileSyncFilter::AllowsDuplicateNames());
}

HRESULT ScriptedSyncFilter::StoreChangeToken(ILSPropertyMap* folderMap) {
    Enter("StoreChangeToken", {MapText(folderMap)});
    return script_.storeChangeToken.value_or(LSBaseFileSyncFilter::StoreChangeToken(folderMap));
}

CStdStr ScriptedSyncFilter::GetKeyPropertyName() {
    Enter("GetKeyPropertyName");
    // The conditional calls the base only when the script leaves the name unset, unlike the
    // value_or hooks.
    return script_.keyPropertyName ? CStdStr(*script_.keyPropertyName)
                                   : LSBaseFileSyncFilter::GetKeyPropertyName();
}

HRESULT ScriptedSyncFilter::GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out) {
    Enter("GetFieldSetInfoInternal");
    // The scripted function receives the caller's out pointer, and its HRESULT is returned
    // unchanged.
    return script_.fieldSetInfo ? script_.fieldSetInfo(out)
                                : LSBaseFileSyncFilter::GetFieldSetInfoInternal(out);
}

void ScriptedSyncFilter::UpdateContentTypeInfo() {
    Enter("UpdateContentTypeInfo");
    // Has no scripted answer: it only logs, so throws or raises can still make it throw before it
    // forwards to the base.
    LSBaseFileSyncFilter::UpdateContentTypeInfo();
}

bool ScriptedSyncFilter::CanAddFolders() {
    Enter("CanAddFolders");
    return script_.canAddFolders.value_or(LSBaseFileSyncFilter::CanAddFolders());
}

bool ScriptedSyncFilter::AreDocsAllowedInMainFolder() {
    Enter("AreDocsAllowedInMainFolder");
    return script_.areDocsAllowedInMainFolder.value_or(
        LSBaseFileSyncFilter::AreDocsAllowedInMainFolder());
}

bool ScriptedSyncFilter::AreDocsAllowedInSubFolder() {
    Enter("AreDocsAllowedInSubFolder");
    return script_.areDocsAllowedInSubFolder.value_or(
        LSBaseFileSyncFilter::AreDocsAllowedInSubFolder());
}

bool ScriptedSyncFilter::UsesRemoteFileIds() {
    Enter("UsesRemoteFileIds");
    return script_.usesRemoteFileIds ? *script_.usesRemoteFileIds
                                     : LSBaseFileSyncFilter::UsesRemoteFileIds();
}

bool ScriptedSyncFilter::SkipItemMetadata(const CStdStr& location, ILSPropertyMap* item) {
    Enter("SkipItemMetadata", {Text(location), MapText(item)});
    return script_.skipItemMetadata.value_or(
        LSBaseFileSyncFilter::SkipItemMetadata(location, item));
}

bool ScriptedSyncFilter::CheckoutUserDiffers(USHORT index, ILSPropertyMap* item) {
    Enter("CheckoutUserDiffers", {Number(index), MapText(item)});
    return script_.checkoutUserDiffers.value_or(
        LSBaseFileSyncFilter::CheckoutUserDiffers(index, item));
}

bool ScriptedSyncFilter::FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item) {
    Enter("FilterFullCheckHasNoChanges", {Number(index), MapText(item)});
    return script_.filterFullCheckHasNoChanges.value_or(
        LSBaseFileSyncFilter::FilterFullCheckHasNoChanges(index, item));
}

CStdStr ScriptedSyncFilter::GetFileIdForLocation(ILSPropertyMap* item, const CStdStr& location) {
    Enter("GetFileIdForLocation", {MapText(item), Text(location)});
    // Does not consult the base; an unlisted location gives an empty id.
    return Lookup(script_.fileIds, location);
}

bool ScriptedSyncFilter::UseRemoteFileHash() {
    Enter("UseRemoteFileHash");
    return script_.useRemoteFileHash.value_or(LSBaseFileSyncFilter::UseRemoteFileHash());
}

bool ScriptedSyncFilter::AlwaysUploadContent() {
    Enter("AlwaysUploadContent");
    return script_.alwaysUploadContent.value_or(LSBaseFileSyncFilter::AlwaysUploadContent());
}

HRESULT ScriptedSyncFilter::UpdateProperties(ILSPropertyMap* item) {
    Enter("UpdateProperties", {MapText(item)});
    return script_.updateProperties.value_or(LSBaseFileSyncFilter::UpdateProperties(item));
}

HRESULT ScriptedSyncFilter::DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message) {
    Enter("DeleteFolderRemote", {MapText(folderMap)});
    // When unset, the base handles the deletion and sets message itself; deleteMessage is used
    // only for a scripted answer.
    if (!script_.deleteFolderRemote) {
        return LSBaseFileSyncFilter::DeleteFolderRemote(folderMap, message);
    }
    message = script_.deleteMessage;
    return *script_.deleteFolderRemote;
}

HRESULT ScriptedSyncFilter::RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                                   ILSPropertyMap* item) {
    Enter("RetrieveIndividualItemToPathProperties", {Text(remoteFileId), MapText(item)});
    return script_.retrieveIndividualItemToPathProperties.value_or(
        LSBaseFileSyncFilter::RetrieveIndividualItemToPathProperties(remoteFileId, item));
}

}  // namespace testsupport
