#pragma once
// LSBaseFileSyncFilter: the repository-independent half of a sync filter. It implements the
// host's sync-filter interfaces, keeps the state of one sync pass (the repository and folder
// maps, the listed sub-folders and items with their gathered properties, flags and caches)
// and turns each host call into calls of its hooks, which a concrete filter overrides for one
// kind of repository. The concrete filter also reads and writes the members below directly.
//
// The class is abstract: the COM class that wraps the concrete filter supplies IUnknown and
// IDispatch. Host methods run their bodies under the interface-boundary guard (GuardedCall)
// as "LSBaseFileSyncFilter::<method>", so an exception from a hook becomes their HRESULT.
//
// Order of a sync: put_pShutdownInformer and raw_SetCurrentProfileName; raw_StartSync; one
// or more passes, each opened by raw_SetSyncStartPoint (a synced folder) or
// raw_SetSyncStartPointByString (the synced root folder); within a pass
// raw_PreContentSyncFolderUpdate, the item and sub-folder methods, raw_PostContentSyncFolderUpdate
// and raw_HasMoreItemsAvailable; deletion checks; local changes; raw_EndSync.
//
// Every listing (GetContents) starts from empty lists, per-element maps, content hashes and
// last-modified cache, so that nothing of an earlier listing is attributed to a new element.

#include <functional>
#include <map>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/filter/FieldSetCacheEntry.h"
#include "hostapi/KIVOSyncBasicsLib.h"
#include "platform/WinTypes.h"
#include "platform/text/SystemTime.h"

// What a listing fills.
enum class ContentMode : LONG {
    SubFolders = 0,  // sub-folders only
    Items = 1,       // items only
    Both = 2,        // sub-folders and items
    Nothing = 3,     // nothing
};

// What changed of a listed item since its last property write (raw_HasChanges).
enum class ChangeState : LONG {
    None = 0,    // nothing changed
    Server = 1,  // the server copy changed
    Client = 2,  // only the local item changed
    Both = 4,    // both changed: a conflict
};

class LSBaseFileSyncFilter : public ILSSyncFilter2,
                             public ILSManualDeletionsSyncFilter,
                             public ILSNeedsShutdownInfo,
                             public ILSDeleteableSyncFilter,
                             public ILSCreateableFolderSyncFilter,
                             public ILSHeaderOnlySync {
public:
    // Names and values gathered for one listed element.
    using PropertyValues = std::map<CStdStr, CStdStr>;
    // Fills a new field set (one reference for the caller) and answers an HRESULT.
    using FieldSetGetter = std::function<HRESULT(ILSKIVOFieldSetInfo**)>;

    // ILSSyncFilter
    HRESULT raw_SetSyncStartPointByString(BSTR startPoint, BSTR* errorText) override;
    HRESULT raw_SetSyncStartPoint(ILSPropertyMap* folderMap, VARIANT_BOOL tryParseLocation,
                                  VARIANT_BOOL noItems, VARIANT_BOOL noSubFolders,
                                  LONG startPointArgument, VARIANT_BOOL unused) override;
    HRESULT raw_AddNewDocument(BSTR localPath, BSTR name, LONG unused,
                               ILSPropertyMap* item) override;
    HRESULT raw_UpdateDocument(BSTR localPath, BSTR name, LONG unused,
                               ILSPropertyMap* item) override;
    // The number of listed items modulo 65536. Not guarded.
    HRESULT raw_GetItemCount(USHORT* count) override;
    HRESULT raw_GetItemBasicProps(SHORT index, ILSPropertyMap* item) override;
    HRESULT raw_RetrieveItemToPath(SHORT index, BSTR localPath, BSTR* fileName,
                                   ILSPropertyMap* item, VARIANT_BOOL skipDownload,
                                   BSTR progressLabel) override;
    HRESULT raw_SetItemProperties(SHORT index, ILSPropertyMap* item) override;
    HRESULT raw_PostContentSyncFolderUpdate(ILSPropertyMap* folderMap) override;
    HRESULT raw_PreContentSyncFolderUpdate(ILSPropertyMap* folderMap, VARIANT_BOOL noItems,
                                           VARIANT_BOOL noSubFolders) override;
    // The number of listed sub-folders modulo 65536. Not guarded.
    HRESULT raw_GetSubFolderCount(USHORT* count) override;
    HRESULT raw_GetSubFolderBasicProps(USHORT index, ILSPropertyMap* subFolderMap) override;
    HRESULT raw_SetSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) override;
    HRESULT raw_GetFilterNames(BSTR* first, BSTR* second) override;
    HRESULT raw_HasChanges(SHORT index, ILSPropertyMap* item, LONG* state) override;
    HRESULT raw_HasMoreItemsAvailable(LONG* more) override;
    HRESULT raw_SyncFilterNoOp() override;
    HRESULT raw_UpdateFolder(LONG unused, ILSPropertyMap* displayFolderMap,
                             ILSPropertyMap* folderMap, VARIANT_BOOL* changed) override;
    // ILSSyncFilter2
    HRESULT raw_SetCurrentProfileName(BSTR profileName) override;
    HRESULT get_AllowsDuplicateNames(VARIANT_BOOL* allows) override;
    HRESULT raw_NotImplemented(LONG unused1, LONG unused2) override;
    HRESULT raw_StartSync(LONG unused1, ILSPropertyMap* repositoryMap, LONG unused2) override;
    HRESULT raw_EndSync(LONG unused1, LONG unused2) override;
    HRESULT raw_GetFieldSetInfo(LONG unused, ILSKIVOFieldSetInfo** fieldSet) override;

    // ILSManualDeletionsSyncFilter
    HRESULT raw_GetKeyPropertyTag(BSTR* propertyName) override;
    HRESULT raw_IsDeleted(BSTR key, LONG isFolder) override;
    // ILSNeedsShutdownInfo
    HRESULT get_pShutdownInformer(ILSShutdownInformer** informer) override;
    HRESULT put_pShutdownInformer(ILSShutdownInformer* informer) override;
    // ILSDeleteableSyncFilter
    HRESULT raw_GetDeleteOption(VARIANT_BOOL* option) override;
    HRESULT raw_DeleteUnsupported(LONG unused1, LONG unused2) override;
    HRESULT raw_DeleteItem(ILSPropertyMap* map, BSTR* errorText) override;
    HRESULT get_ServerItemCount(LONG unused, LONG* count) override;
    HRESULT get_ServerItem(LONG index, BSTR* item) override;
    HRESULT get_ServerItemKey(BSTR* key) override;
    // ILSCreateableFolderSyncFilter
    HRESULT raw_CreateFolder(LONG hostValue, ILSPropertyMap* parentMap,
                             ILSPropertyMap* newFolderMap, LONG unused) override;
    // ILSHeaderOnlySync
    HRESULT raw_RetrieveIndividualItemToPath(ILSPropertyMap* item, BSTR localPath, BSTR* fileName,
                                             VARIANT_BOOL skipDownload,
                                             BSTR progressLabel) override;
    HRESULT raw_SetHeaderOnly(LONG unused1, LONG unused2) override;
    HRESULT raw_unnamedA() override;
    HRESULT raw_RetrieveIndividualItemToPathProperties(ILSPropertyMap* item) override;

    // Releases the cached field set, the shutdown informer and the two maps.
    virtual ~LSBaseFileSyncFilter();

protected:
    // ---- Hooks, in table order. "Pure": every concrete filter supplies it. ----

    // Writes the main folder's properties; makes its map the repository map.
    virtual HRESULT raw_SetMainFolderProperties(ILSPropertyMap* folderMap);
    // Pure. Repository type and display name of every folder, text of raw_GetFilterNames,
    // prefix of the filter's own property names (name + "-").
    virtual CStdStr GetFilterName() = 0;
    // Pure. The concrete filter's settings prefix; not called by the base.
    virtual CStdStr GetSettingsPrefix() = 0;
    // Pure. After ResolveStartPoint; a failure is returned to the host, which may be given an
    // error text in *errorText.
    virtual HRESULT ValidateStartPoint(const CStdStr& startPoint, BSTR* errorText) = 0;
    // DoesItemExistRemote(nameOrId, exists); byName is not passed on.
    virtual HRESULT ItemExistsRemote(const CStdStr& nameOrId, bool* exists, bool byName);
    // Pure. Sets *exists; a failure aborts the caller.
    virtual HRESULT DoesItemExistRemote(const CStdStr& nameOrId, bool* exists) = 0;
    // Pure. True with *date filled when the server's last-modified date is known.
    virtual bool GetLastModifiedDateRemote(const CStdStr& location, SYSTEMTIME* date) = 0;
    // Pure. Uploads a file as a new document or over an existing one; the document's
    // identity on the server comes back in `identity`. A hook that learns the server's date of
    // the revision it made stores it as "RemoteFileLastModified", with the content hash of
    // what it sent as "Quellix.FromServerETag": an update then keeps that date (see
    // UploadDocument).
    virtual HRESULT CopyFileRemote(const CStdStr& localPath, const CStdStr& name,
                                   ILSPropertyMap* item, bool existsOnServer,
                                   CStdStr& identity) = 0;
    // Pure. Renames a document on the server.
    virtual HRESULT RenameFileRemote(const CStdStr& identity, const CStdStr& newName) = 0;
    // Pure. Renames a folder on the server.
    virtual HRESULT RenameFolderRemote(const CStdStr& location, const CStdStr& displayName,
                                       ILSPropertyMap* folderMap) = 0;
    // True uploads content even when the item says it is unchanged. Base: false.
    virtual bool AlwaysUploadContent();
    // Pure. Downloads an item into `localPath`; S_FALSE: failed, the error to be suppressed.
    virtual HRESULT CopyFileToLocal(const CStdStr& location, const CStdStr& localPath,
                                    ILSPropertyMap* item, const CStdStr& progressLabel) = 0;
    // The content hash of what CopyFileToLocal just put at `localPath`, answered as
    // GetHashForLocalFile answers. Base: the hash of the file at `localPath`.
    virtual HRESULT GetHashForDownloadedFile(const CStdStr& localPath, CStdStr& hash);
    // Pure. Lists the folder (`folderMap` may be null) into the four lists, entry i of a name
    // list and of its location list describing one element, and records per-element
    // properties with SetItemProperty / SetSubFolderProperty; may pre-fill
    // _lastModifiedCache and _nameValuePairsForRootFolder. Lists only what `mode` allows
    // (nothing for ContentMode::Nothing). The base empties the lists, the per-element maps,
    // _contentHashes and _lastModifiedCache before each call. A failure is a failed listing.
    virtual HRESULT GetContents(ILSPropertyMap* folderMap, ContentMode mode) = 0;
    // Pure. The server's content hash (MD5-as-GUID text) of a document. `failure` (may be null)
    // receives a failed read's text: the server's answer or the transport's error.
    virtual HRESULT GetRemoteFileHash(const CStdStr& location, CStdStr& hash, CStdStr* failure) = 0;
    // Pure. Sets the read-only answer; may give the permission-mask text (empty: none).
    virtual HRESULT isItemReadOnly(const CStdStr& location, bool* readOnly,
                                   CStdStr* permissionMask) = 0;
    // Pure. S_OK: gone from the server; S_FALSE: still there; a failure: cannot tell.
    virtual HRESULT IsDeletedRemote(PCWSTR key, LONG isFolder) = 0;
    // Pure. Creates a folder on the server and gives its location.
    virtual HRESULT CreateFolderRemote(LONG hostValue, const CStdStr& parentLocation,
                                       const CStdStr& name, ILSPropertyMap* newFolderMap,
                                       CStdStr& newLocation) = 0;
    // Pure. Deletes a document; a non-empty message goes back to the host.
    virtual HRESULT DeleteFileRemote(const CStdStr& identity, CStdStr& message) = 0;
    // Deletes a document only while its record is the revision `revision` (the item's
    // "KIVO.ServerRevision", empty when it has none); by default DeleteFileRemote.
    virtual HRESULT DeleteFileRevisionRemote(const CStdStr& identity, const CStdStr& revision,
                                             CStdStr& message);
    // The remote identity of an item from its map; `name` in and out.
    virtual HRESULT GetStoredRemoteFileId(CStdStr& name, ILSPropertyMap* item, CStdStr& identity);
    // Pure. The remote identity of a document by its name.
    virtual HRESULT GetRemoteFileIdFromName(const CStdStr& name, CStdStr& identity) = 0;
    // Pure. Remote location of listed item `index`.
    virtual CStdStr GetItemRemoteLocation(unsigned index) = 0;
    // Pure. The server's version number of listed item `index`.
    virtual LONG GetItemRemoteVersion(unsigned index) = 0;
    // Pure. Remote location of listed sub-folder `index`.
    virtual CStdStr GetSubFolderRemoteLocation(unsigned index) = 0;
    // Pure. Writes the repository-specific properties of listed sub-folder `index`.
    virtual HRESULT SetFilterSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) = 0;
    // Pure. The separator of remote paths.
    virtual CStdStr GetPathSeparator() = 0;
    // Pure. At raw_EndSync; only a throw fails it.
    virtual HRESULT StoreRepositoryProperties() = 0;
    // Pure. At raw_StartSync, after _repositoryMap is set; only a throw fails it.
    virtual HRESULT GetRepositoryProperties() = 0;
    // Pure. First step of raw_SetSyncStartPointByString; a failure is returned to the host.
    virtual HRESULT PrepareStartPoint(const CStdStr& startPoint) = 0;
    // Pure. Browser address of a folder; S_OK with empty text: none.
    virtual HRESULT GetFolderUrl(const CStdStr& location, CStdStr& url, LONG index) = 0;
    // Pure. Browser address of an item; S_OK with empty text: none. Index -1: not listed.
    virtual HRESULT GetFileUrl(const CStdStr& location, CStdStr& url, LONG index) = 0;
    // Base: false.
    virtual bool AllowsDuplicateNames();
    // Items are identified by "Quellix.FromServerFileId". Base: AllowsDuplicateNames().
    virtual bool UsesRemoteFileIds();
    // Base: true.
    virtual bool AreDocsAllowedInMainFolder();
    // Base: true.
    virtual bool AreDocsAllowedInSubFolder();
    // A new field set with one reference for the caller; E_INVALIDARG: the filter has none.
    // Base: *out null, E_INVALIDARG.
    virtual HRESULT GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out);
    // After a successful string start point: refresh the record-type information. Base:
    // nothing.
    virtual void UpdateContentTypeInfo();
    // Base: logs "DeleteFolderRemote not implemented", E_NOTIMPL.
    virtual HRESULT DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message);
    // True: the filter set itself up from the stored location and no listing is needed.
    // Base: false.
    virtual bool ParseSyncLocation(ILSPropertyMap* folderMap);
    // Download and hash of one item outside a listing.
    virtual HRESULT RetrieveIndividualItemToPathInternal(ILSPropertyMap* item, PCWSTR localPath,
                                                         BSTR* fileName, bool skipDownload,
                                                         const CStdStr& progressLabel);
    // True when the server's and the item's check-out users differ. Base: false.
    virtual bool CheckoutUserDiffers(USHORT index, ILSPropertyMap* item);
    // The local path of an item, for external attachments.
    virtual CStdStr GetLocalItemPath(const CStdStr& location, LONG version, const DATE& date);
    // True leaves out the item's from and to users. Base: false.
    virtual bool SkipItemMetadata(const CStdStr& location, ILSPropertyMap* item);
    // The file id to store for an item. Base: empty.
    virtual CStdStr GetFileIdForLocation(ILSPropertyMap* item, const CStdStr& location);
    // Refreshes one item's properties from the server. Base: a diagnostic line, S_FALSE.
    virtual HRESULT RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                           ILSPropertyMap* item);
    // True: content hashes come from GetRemoteFileHash. Base: false.
    virtual bool UseRemoteFileHash();
    // True when the filter compared the item with the server and found nothing changed.
    // Base: false.
    virtual bool FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item);
    // Base: true.
    virtual bool CanAddFolders();
    // `name` with the characters not allowed in file names replaced.
    virtual CStdStr MakeValidFileName(const CStdStr& name);
    // Stores the listing continuation on the folder. Base: S_OK.
    virtual HRESULT StoreChangeToken(ILSPropertyMap* folderMap);
    // Base: `name`.
    virtual CStdStr GetItemDisplayName(unsigned index, const CStdStr& name);
    // The "KIVO.ServerRevision" text of listed item `index`; empty (not written) when the
    // filter does not tell it. Base: empty.
    virtual CStdStr GetItemServerRevision(unsigned index);
    // The "KIVO.ServerCreated" text of listed item `index` (when its record was made); empty
    // (not written) when the filter does not tell it. Base: empty.
    virtual CStdStr GetItemServerCreated(unsigned index);
    // The "KIVO.ServerCreator" text of listed item `index` (who made its record); empty (not
    // written) when the filter does not tell it. Base: empty.
    virtual CStdStr GetItemServerCreator(unsigned index);
    // Base: `name`.
    virtual CStdStr GetSubFolderDisplayName(unsigned index, const CStdStr& name);
    // Sends the item's changed fields to the server. Base: S_OK.
    virtual HRESULT UpdateProperties(ILSPropertyMap* item);
    // The last listing stopped at a page limit. Base: false.
    virtual bool HasMoreItems();
    // Base: *count 0, E_NOTIMPL.
    virtual HRESULT GetServerItemCount(LONG* count);
    // Base: E_NOTIMPL.
    virtual HRESULT GetServerItem(LONG index, CStdStr* item);
    // The upload of raw_AddNewDocument (isNew) and raw_UpdateDocument.
    virtual HRESULT UploadDocument(bool isNew, const CStdStr& localPath, const CStdStr& name,
                                   ILSPropertyMap* item);
    // Fills an empty start point from the object's ILSStartPointProvider; E_INVALIDARG
    // without one.
    virtual HRESULT ResolveStartPoint(CStdStr& startPoint);
    // The property by which the host keys its items for deletion checks. Base:
    // "Quellix.FromServerFileName".
    virtual CStdStr GetKeyPropertyName();

    // ---- Operations for the concrete filter ----

    LSBaseFileSyncFilter();

    // Called once by the concrete filter's constructor with its settings prefix; nothing of
    // the base depends on it.
    void InitSettings(const CStdStr& prefix);
    // The value of `name` gathered for listed item `index`, else `defaultValue`.
    CStdStr GetItemProperty(unsigned index, const CStdStr& name, const CStdStr& defaultValue) const;
    CStdStr GetSubFolderProperty(unsigned index, const CStdStr& name,
                                 const CStdStr& defaultValue = CStdStr()) const;
    // Sets `name` for listed item `index`, adding empty maps up to that index.
    void SetItemProperty(unsigned index, const CStdStr& name, const CStdStr& value);
    void SetSubFolderProperty(unsigned index, const CStdStr& name, const CStdStr& value);
    // An extra property that raw_SetMainFolderProperties writes to the main folder.
    void SetMainFolderProperty(const CStdStr& name, const CStdStr& value);
    // "Quellix.FromServerShortItemId", or "Quellix.FolderLocation" when that read fails; when
    // both fail (or the map is null) logs "Failed to get folder location" and throws
    // HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED) as a bare HRESULT.
    static CStdStr GetFolderLocation(ILSPropertyMap* folderMap);
    // Hands out in *out, with one added reference, the field set of `cache` when it was
    // initialised with exactly these maps; otherwise asks `getter` for a new one, initialises
    // it with the maps (raw_initializeFromReposWithAllFields) and caches it. E_INVALIDARG
    // from the getter hands out null; any other getter failure is logged and thrown as a bare
    // HRESULT; a null field set throws _com_error(E_POINTER); a failed initialisation throws
    // _com_error with the field set's interface.
    static void GetFieldSetInfoOrThrow(FieldSetCacheEntry& cache, ILSKIVOFieldSetInfo** out,
                                       ILSPropertyMap* repositoryMap, ILSPropertyMap* folderMap,
                                       const FieldSetGetter& getter);
    // Settings read at the first call and kept for the life of the process.
    // "SharePointSync.EmailFileIdProperty", default "ows-EmailFileId".
    static CStdStr GetEmailFileIdPropertyName();
    // "DocIdProperty", default "Document ID Value": the item property of the document id.
    static CStdStr GetDocIdPropertyName();
    // "OverrideMessageStoreName", default string resource 4055.
    static CStdStr GetOverrideMessageStoreName();
    // "KIVO.ExternalAttachments" (DWORD, default 0) is not 0.
    static bool UseExternalAttachments();

    // ---- Folder properties ----

    // "Quellix.FolderLocationUrl" := GetFolderUrl(location, url, index) when the address is
    // not empty. Index -1: not a listed sub-folder. A failure of the hook or of the write is
    // logged and thrown as a bare HRESULT; otherwise the write's or the hook's result.
    HRESULT SetupFolderUrl(const CStdStr& location, LONG index, ILSPropertyMap* folderMap);

    // ---- Item properties ----

    // Writes an item's full property set: the dates "RemoteFileLastModified" and (not for a
    // message file, unless a header-only pass keeps its metadata) "0x0e060040", the flag
    // "0x0e1b000b", and every text property in one put_ItemStrArray call of "name<TAB>value"
    // lines. `serverMap` (may be null) holds the values the listing gathered; its keys that
    // begin with GetFilterName() + "-" are written as they are and as field values through
    // the filter's field set. A failure to obtain the field set is thrown (a bare HRESULT or
    // _com_error), a failing put_ItemStrArray is thrown as _com_error with ILSPropertyMap's
    // IID; failures of the other writes are logged and passed over.
    void SetMapiProperties(ILSPropertyMap* item, DATE lastModified, const CStdStr& contentHash,
                           const CStdStr& location, const CStdStr& fileName, const CStdStr& url,
                           const CStdStr& fromUser, const CStdStr& toUser,
                           const CStdStr& permissionMask, const PropertyValues* serverMap,
                           bool skipItemMetadata);
    // For a "msg" file (any case) whose item class is "IPM.Note..." or cannot be read, every
    // ".Post." of `messageClass` becomes ".Note.".
    static void FixMessageClassForMsgFile(const CStdStr& extension, ILSPropertyMap* item,
                                          CStdStr& messageClass);
    // When UsesRemoteFileIds(): "Quellix.FromServerFileId" := GetFileIdForLocation(item,
    // location) when `askFilter` (the location when that is empty), else the location; the
    // write's result. Otherwise S_OK without a write.
    HRESULT StoreRemoteFileId(const CStdStr& location, ILSPropertyMap* item, bool askFilter);
    // "Quellix.FromServerFileUrl" := GetFileUrl(location, url, index) when the address is not
    // empty. Index -1: not a listed item. Failures are logged and thrown as a bare HRESULT.
    HRESULT SetupFileUrl(const CStdStr& location, LONG index, ILSPropertyMap* item);
    // The MD5-as-GUID text of the lower-cased text: an item's "UniqueId".
    static CStdStr GetStringHash(const CStdStr& text);
    // The "UniqueId" of what is at `location`: GetStringHash of it without the user-info of its
    // URL, so that a new password, or none, keeps every identity.
    static CStdStr GetLocationHash(const CStdStr& location);

    // ---- Retrieval ----

    // The MD5-as-GUID text of no data: the content hash of an empty file.
    static constexpr const char16_t* HashOfNoData = u"{D98C1DD4-008F-04B2-E980-0998ECF8427E}";
    // The content hash of a local file into `hash`: S_OK with the hash of its bytes
    // (HashOfNoData for an empty file). E_ABORT when the host asked for shutdown during the
    // hash (IsShutdownRequested, asked before every block of 64 KiB), E_FAIL when the file
    // cannot be opened or read; `hash` is left unchanged in both cases.
    HRESULT GetHashForLocalFile(const CStdStr& path, CStdStr& hash);
    // The host's shutdown informer asks the filter to stop. Without an informer: an error
    // line, false.
    bool IsShutdownRequested();

    // ---- Upload ----

    // Decides what becomes of a new (`isNew`) or changed document and uploads it: cleans the
    // name (MakeValidFileName); refuses a new document whose name exists on the server
    // ("Quellix.SyncIssueType" "DUPLICATE"), an update of a document gone from the server
    // ("ERROR") or changed there since its last download ("CONFLICT", with
    // "Quellix.RemoteChangeETag" and "Quellix.LocalChangeInfo"), each with E_FAIL; otherwise
    // clears the issue, uploads the content (CopyFileRemote) when the document is new, its
    // content changed or AlwaysUploadContent(), then for an update renames it
    // ("KIVO.RenamedFilename") and sends its fields (UpdateProperties). `identity` receives
    // the document's remote identity when content was uploaded or the document renamed. A
    // _com_error or hresult_exception becomes an "ERROR" issue with its text and its HRESULT;
    // a failed existence test of a new document and any other exception are thrown.
    HRESULT AddFile(bool isNew, CStdStr& identity, ILSPropertyMap* item, CStdStr name,
                    CStdStr localPath);
    // "KIVO.InterimVersionData" is not empty.
    static bool HasInterimVersion(ILSPropertyMap* item);

    // ---- Change detection ----

    // Stands for an unknown server date: past the last date a DATE can express.
    static constexpr DATE NoRemoteDate = 3660000.0;
    // The server's last-modified date of listed item `index`: the cached one, else the date
    // of GetLastModifiedDateRemote (no zone conversion), else NoRemoteDate after an error
    // line. Whatever it finds is cached until the next listing.
    DATE CacheLastModified(USHORT index);

    // ---- Members, in declaration order ----

    bool _headerOnly = false;               // header-only retrieval requested for this pass
    CStdStr _profileName;                   // Outlook profile name
    LONG _startPointArgument = -1;          // fifth argument of the latest raw_SetSyncStartPoint
    FieldSetCacheEntry _itemFieldSetCache;  // field set for item field values, within one sync
    CStdStr _folderLocation;                // remote location of the folder of the current pass
    CStdStr _startPointText;                // the start-point text as the host passed it
    CStdStr _repositoryLocation;            // the folder's "Quellix.RepositoryLocation"
    std::vector<CStdStr> _subFolderNames;
    std::vector<CStdStr> _subFolderLocations;  // entry i belongs to _subFolderNames[i]
    std::vector<CStdStr> _itemNames;
    std::vector<CStdStr> _itemLocations;  // entry i belongs to _itemNames[i]
    CStdStr _filterPropertyName;          // the folder's "FilterPropertyName"
    CStdStr _filterPropertyValue;         // the folder's "FilterPropertyValue"
    bool _mainFolderPass = false;         // the pass sets up the synced root folder
    bool _listed = false;                 // the current pass has a successful listing
    bool _relistNeeded = false;           // a change was made on the server during this pass
    CStdStr _folderLeafName;              // _folderLocation after its last backslash
    std::map<unsigned, DATE> _lastModifiedCache;  // server date per listed item index
    std::map<unsigned, CStdStr> _contentHashes;   // content hash per listed item index
    ILSShutdownInformerPtr _shutdownInformer;
    ILSPropertyMapPtr _repositoryMap;                  // from raw_StartSync to raw_EndSync
    ILSPropertyMapPtr _folderMap;                      // of the latest raw_SetSyncStartPoint
    std::vector<PropertyValues> _itemProperties;       // gathered per listed item
    std::vector<PropertyValues> _subFolderProperties;  // gathered per listed sub-folder
    PropertyValues _nameValuePairsForRootFolder;       // extra main-folder properties
    CStdStr _ctInfo;  // record-type catalogue text, written to the main folder as "CTInfo"
    ContentMode _contentMode = ContentMode::Both;
    // Why the last request of the folder call under way failed (the server's answer or the
    // transport's error), for the host; empty when it did not, or the filter does not tell.
    CStdStr _failureReason;

private:
    // `hr`; a failure's reason (_failureReason) written as the "Quellix.SyncIssueMessage" of
    // `folderMap` (may be null) when there is one, as a failed item's is.
    HRESULT TellFailure(ILSPropertyMap* folderMap, HRESULT hr) const;
    static ContentMode ContentModeFromFlags(VARIANT_BOOL noItems, VARIANT_BOOL noSubFolders);
    // Empties everything a listing fills, then calls GetContents.
    HRESULT ListContents(ILSPropertyMap* folderMap, ContentMode mode);
    // The error text of a failed string start point.
    static CStdStr ListingErrorText(HRESULT hr);
    // A failing `hr` is logged as `site` + `message` + the HRESULT and thrown bare.
    static void ThrowOnFailure(HRESULT hr, const char* site, const char* message);
    // Writes `url`, the address a URL hook `found`, as `name` when it is not empty. A failing
    // `found` (logged as `site` + `hookFailure`) or write is thrown bare; otherwise the
    // write's result, or `found` when nothing is written.
    static HRESULT StoreUrl(HRESULT found, const CStdStr& url, ILSPropertyMap* map,
                            const _bstr_t& name, const char* site, const char* hookFailure);
    // The permission mask to write: the hook's `mask` unchanged, else the full mask, or the
    // read-only mask (after a diagnostic line of `site`) when `readOnly`.
    static CStdStr PermissionMask(bool readOnly, const CStdStr& mask, const char* site);
    // Throws E_INVALIDARG (bare) for an index at or beyond the listed items / sub-folders.
    void CheckItemIndex(unsigned index) const;
    void CheckSubFolderIndex(unsigned index) const;
    // raw_SetItemProperties for listed item `index`; a thrown bare HRESULT escapes.
    HRESULT WriteItemProperties(unsigned index, ILSPropertyMap* item);
    // The lines of SetMapiProperties that come from the listing's server map.
    void AddServerMapLines(ILSPropertyMap* item, const PropertyValues& serverMap,
                           const CStdStr& fileName, std::vector<CStdStr>& lines);
    // raw_HasChanges once the server date is known.
    HRESULT DecideChanges(unsigned index, ILSPropertyMap* item, DATE remote, LONG* state);

    // raw_RetrieveItemToPath for listed item `index`.
    HRESULT RetrieveListedItem(USHORT index, const CStdStr& localPath, BSTR* fileName,
                               ILSPropertyMap* item, bool skipDownload,
                               const CStdStr& progressLabel);
    // CopyFileToLocal with the retrieval's handling of its answer: S_FALSE after a diagnostic
    // line, a failure after the "Unexpected return: " line of `site`.
    HRESULT DownloadToLocal(const char* site, const CStdStr& location, const CStdStr& localPath,
                            ILSPropertyMap* item, const CStdStr& progressLabel);
    // AddFile's tests: the duplicate test of a new document; the existence and conflict tests
    // of an update from the file at `localPath` (which may replace `name` by the stored file
    // name). S_OK goes ahead. A server revision that holds the bytes last agreed on, or bytes
    // this host sent, is no conflict.
    HRESULT CheckNewDocument(const CStdStr& name, ILSPropertyMap* item);
    HRESULT CheckUpdatedDocument(CStdStr& name, ILSPropertyMap* item, const CStdStr& localPath);
    HRESULT CheckConflict(CStdStr& name, ILSPropertyMap* item, const CStdStr& localPath);
    // True when the server's `hash` is of bytes this host sent as a revision of `item`: the
    // file at `localPath` that goes now, or an earlier upload's that got no answer
    // ("KIVO.SentUnanswered").
    bool IsSentByThisHost(const CStdStr& hash, ILSPropertyMap* item, const CStdStr& localPath);
    // Marks a conflict with the server's `hash` and the two modification dates; E_FAIL, or
    // the HRESULT of the failed write of the conflict text.
    HRESULT MarkConflict(const CStdStr& remote, const CStdStr& hash, ILSPropertyMap* item);
    // AddFile once the tests let the document go ahead.
    HRESULT TransferDocument(bool isNew, CStdStr& identity, ILSPropertyMap* item, CStdStr& name,
                             const CStdStr& localPath);
    // UploadDocument's write-back of the identity and the name after a successful AddFile.
    void WriteBackIdentity(bool isNew, const CStdStr& identity, const CStdStr& name,
                           ILSPropertyMap* item);
    // The rest of raw_CreateFolder once the folder exists on the server.
    HRESULT RegisterNewFolder(const CStdStr& location, const CStdStr& name,
                              ILSPropertyMap* folderMap);
    // raw_DeleteItem without its exception handlers.
    HRESULT DeleteRemote(ILSPropertyMap* map, BSTR* errorText);
};
