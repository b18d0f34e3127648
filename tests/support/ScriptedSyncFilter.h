#pragma once
// A concrete sync filter for the framework's tests: every pure hook of LSBaseFileSyncFilter
// answers from a script (SyncFilterScript) and writes a line to a call log, and GetContents
// lists the script's elements. Like a repository filter, the listing appends to the base's
// lists and sets only the gathered properties an element has.
//
// The class is abstract like any concrete filter: wrap it in FilterObject (TestFilterObject.h)
// for IUnknown and IDispatch. The base's protected members and operations are public
// (OpenBaseFilter), so that a test can look at the filter's state and call the operations
// directly.
//
// Call log lines: "<hook>" followed by its arguments, each after one space: texts as UTF-8,
// property maps as "map" or "null", numbers in decimal, bools as 1 or 0, for example
// "GetContents map 2", "ValidateStartPoint C:\\x", "IsDeletedRemote key1 0".

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "tests/support/OpenBaseFilter.h"

namespace testsupport {

// One listed sub-folder or item.
struct ScriptedElement {
    std::u16string name;
    std::u16string location;
    // Set with SetItemProperty / SetSubFolderProperty; an element without any gets no map.
    std::map<std::u16string, std::u16string> properties{};
    // Items only: pre-filled into _lastModifiedCache when set.
    std::optional<DATE> lastModified{};
    // Items only: GetItemRemoteVersion.
    LONG version = 1;
    // Items only: GetItemServerRevision (not logged); none answers as the base does.
    std::optional<std::u16string> serverRevision{};
};

// What GetContents lists: sub-folders when the mode allows them (SubFolders, Both), items when
// it allows them (Items, Both), the main-folder properties always. A failing result lists
// nothing and is returned.
struct ScriptedListing {
    std::vector<ScriptedElement> subFolders{};
    std::vector<ScriptedElement> items{};
    std::map<std::u16string, std::u16string> mainFolderProperties{};
    HRESULT result = S_OK;
};

// The hooks' answers. Texts are keyed by the location, name or key the hook is given.
struct SyncFilterScript {
    ScriptedListing listing{};

    std::u16string filterName = u"TEST";
    std::u16string settingsPrefix = u"TestSync";
    std::u16string pathSeparator = u"/";
    HRESULT prepareStartPoint = S_OK;
    HRESULT validateStartPoint = S_OK;
    // Written to the host's error text when not empty.
    std::u16string validateErrorText{};
    HRESULT getRepositoryProperties = S_OK;
    HRESULT storeRepositoryProperties = S_OK;

    // DoesItemExistRemote: *exists when the name is in the set; then answers the result.
    std::set<std::u16string> existingRemote{};
    HRESULT doesItemExistRemote = S_OK;
    // GetLastModifiedDateRemote: true with the date for a listed location, else false.
    std::map<std::u16string, SYSTEMTIME> remoteDates{};
    // CopyFileRemote: the identity handed back on success.
    HRESULT copyFileRemote = S_OK;
    std::u16string uploadedIdentity{};
    HRESULT renameFileRemote = S_OK;
    HRESULT renameFolderRemote = S_OK;
    // CopyFileToLocal: writes the content of the location (when listed) to the local path,
    // unless the result fails.
    std::map<std::u16string, std::string> remoteContents{};
    HRESULT copyFileToLocal = S_OK;
    // GetRemoteFileHash: the hash of the location (empty when not listed).
    std::map<std::u16string, std::u16string> remoteHashes{};
    HRESULT getRemoteFileHash = S_OK;
    // isItemReadOnly: read-only for the listed locations; the mask of the location, if any.
    std::set<std::u16string> readOnly{};
    std::map<std::u16string, std::u16string> permissionMasks{};
    HRESULT isItemReadOnly = S_OK;
    // IsDeletedRemote: S_OK for a listed key, else S_FALSE; a set value answers instead.
    std::set<std::u16string> deletedKeys{};
    std::optional<HRESULT> isDeletedRemote{};
    // CreateFolderRemote: the new location handed back on success.
    HRESULT createFolderRemote = S_OK;
    std::u16string createdLocation{};
    // DeleteFileRemote: the message handed back.
    HRESULT deleteFileRemote = S_OK;
    std::u16string deleteMessage{};
    // GetRemoteFileIdFromName: the identity of a listed name, else MAPI_E_NOT_FOUND.
    std::map<std::u16string, std::u16string> idsByName{};
    HRESULT setFilterSubFolderProperties = S_OK;
    // GetFolderUrl / GetFileUrl: the address of the location (empty when not listed).
    std::map<std::u16string, std::u16string> folderUrls{};
    HRESULT getFolderUrl = S_OK;
    std::map<std::u16string, std::u16string> fileUrls{};
    HRESULT getFileUrl = S_OK;

    // Hooks with a base behaviour: an unset answer keeps the base's.
    std::optional<bool> parseSyncLocation{};
    std::optional<bool> hasMoreItems{};
    std::optional<bool> allowsDuplicateNames{};
    std::optional<HRESULT> storeChangeToken{};
    std::optional<std::u16string> keyPropertyName{};
    std::optional<bool> canAddFolders{};
    std::optional<bool> areDocsAllowedInMainFolder{};
    std::optional<bool> areDocsAllowedInSubFolder{};
    std::optional<bool> usesRemoteFileIds{};
    std::optional<bool> skipItemMetadata{};
    std::optional<bool> checkoutUserDiffers{};
    std::optional<bool> filterFullCheckHasNoChanges{};
    // GetFileIdForLocation: the id of the location (empty, as the base answers, when not
    // listed).
    std::map<std::u16string, std::u16string> fileIds{};
    // GetFieldSetInfoInternal: called when set.
    std::function<HRESULT(ILSKIVOFieldSetInfo**)> fieldSetInfo{};

    // Retrieval, upload and deletion hooks with a base behaviour: an unset answer keeps the
    // base's. DeleteFolderRemote hands back deleteMessage when it answers from the script.
    std::optional<bool> useRemoteFileHash{};
    std::optional<bool> alwaysUploadContent{};
    std::optional<HRESULT> updateProperties{};
    std::optional<HRESULT> deleteFolderRemote{};
    std::optional<HRESULT> retrieveIndividualItemToPathProperties{};

    // Hooks, by name, that throw this HRESULT (a bare HRESULT) after their log line.
    std::map<std::string, HRESULT> throws{};
    // Hooks, by name, that call this after their log line: to throw any other exception.
    std::map<std::string, std::function<void()>> raises{};
};

class ScriptedSyncFilter : public OpenBaseFilter<LSBaseFileSyncFilter> {
public:
    SyncFilterScript& Script() { return script_; }
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

protected:
    ScriptedSyncFilter();
    ~ScriptedSyncFilter() override;

    CStdStr GetFilterName() override;
    CStdStr GetSettingsPrefix() override;
    HRESULT ValidateStartPoint(const CStdStr& startPoint, BSTR* errorText) override;
    HRESULT DoesItemExistRemote(const CStdStr& nameOrId, bool* exists) override;
    bool GetLastModifiedDateRemote(const CStdStr& location, SYSTEMTIME* date) override;
    HRESULT CopyFileRemote(const CStdStr& localPath, const CStdStr& name, ILSPropertyMap* item,
                           bool existsOnServer, CStdStr& identity) override;
    HRESULT RenameFileRemote(const CStdStr& identity, const CStdStr& newName) override;
    HRESULT RenameFolderRemote(const CStdStr& location, const CStdStr& displayName,
                               ILSPropertyMap* folderMap) override;
    HRESULT CopyFileToLocal(const CStdStr& location, const CStdStr& localPath, ILSPropertyMap* item,
                            const CStdStr& progressLabel) override;
    HRESULT GetContents(ILSPropertyMap* folderMap, ContentMode mode) override;
    HRESULT GetRemoteFileHash(const CStdStr& location, CStdStr& hash, CStdStr* failure) override;
    HRESULT isItemReadOnly(const CStdStr& location, bool* readOnly,
                           CStdStr* permissionMask) override;
    HRESULT IsDeletedRemote(PCWSTR key, LONG isFolder) override;
    HRESULT CreateFolderRemote(LONG hostValue, const CStdStr& parentLocation, const CStdStr& name,
                               ILSPropertyMap* newFolderMap, CStdStr& newLocation) override;
    HRESULT DeleteFileRemote(const CStdStr& identity, CStdStr& message) override;
    HRESULT GetRemoteFileIdFromName(const CStdStr& name, CStdStr& identity) override;
    CStdStr GetItemRemoteLocation(unsigned index) override;
    LONG GetItemRemoteVersion(unsigned index) override;
    CStdStr GetItemServerRevision(unsigned index) override;
    CStdStr GetSubFolderRemoteLocation(unsigned index) override;
    HRESULT SetFilterSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) override;
    CStdStr GetPathSeparator() override;
    HRESULT StoreRepositoryProperties() override;
    HRESULT GetRepositoryProperties() override;
    HRESULT PrepareStartPoint(const CStdStr& startPoint) override;
    HRESULT GetFolderUrl(const CStdStr& location, CStdStr& url, LONG index) override;
    HRESULT GetFileUrl(const CStdStr& location, CStdStr& url, LONG index) override;

    bool ParseSyncLocation(ILSPropertyMap* folderMap) override;
    bool HasMoreItems() override;
    bool AllowsDuplicateNames() override;
    HRESULT StoreChangeToken(ILSPropertyMap* folderMap) override;
    CStdStr GetKeyPropertyName() override;
    HRESULT GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out) override;
    void UpdateContentTypeInfo() override;
    bool CanAddFolders() override;
    bool AreDocsAllowedInMainFolder() override;
    bool AreDocsAllowedInSubFolder() override;
    bool UsesRemoteFileIds() override;
    bool SkipItemMetadata(const CStdStr& location, ILSPropertyMap* item) override;
    bool CheckoutUserDiffers(USHORT index, ILSPropertyMap* item) override;
    bool FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item) override;
    CStdStr GetFileIdForLocation(ILSPropertyMap* item, const CStdStr& location) override;
    bool UseRemoteFileHash() override;
    bool AlwaysUploadContent() override;
    HRESULT UpdateProperties(ILSPropertyMap* item) override;
    HRESULT DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message) override;
    HRESULT RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                   ILSPropertyMap* item) override;

private:
    // Logs "<hook> <args...>" and throws when the script says so.
    void Enter(const std::string& hook, const std::vector<std::string>& args = {});
    void ListSubFolders(const std::vector<ScriptedElement>& subFolders);
    void ListItems(const std::vector<ScriptedElement>& items);

    SyncFilterScript script_;
    std::vector<std::string> calls_;
    std::vector<LONG> itemVersions_;  // by item index, kept in step with _itemNames
    std::vector<std::optional<std::u16string>> itemServerRevisions_;  // likewise
};

}  // namespace testsupport
