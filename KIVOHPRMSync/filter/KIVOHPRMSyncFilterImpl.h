#pragma once
// KIVOHPRMSyncFilterImpl: the HPRM sync filter. It fills the hooks of the base sync filter
// with HPRM work, reached over the HPRM ServiceAPI, and adds nine host interfaces. IUnknown
// and IDispatch stay abstract: the COM class that holds the filter supplies them.
//
// The declarations are grouped by topic, one section each, and each topic's definitions live
// in a source file of its own (named in the section), so that a topic grows without touching
// the others.
//
// Uris of the repository are 64-bit numbers (LONGLONG), written as plain decimals
// (RecordUri.h). Every ServiceAPI request goes through CallServiceApi.

#include <json/json.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/http/ILSHttpRequest.h"
#include "KIVOHPRMSync/filter/ListingCursor.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"
#include "KIVOHPRMSync/filter/PermissionMasks.h"
#include "KIVOHPRMSync/filter/RecordPresence.h"
#include "KIVOHPRMSync/filter/RecordTypeEntry.h"
#include "KIVOHPRMSync/filter/UnnamedSlots.h"
#include "hostapi/KIVOSyncBasicsLib.h"
#include "platform/WinTypes.h"
#include "platform/com/Variant.h"
#include "platform/system/PosixFile.h"

// ---- Cached settings shared by several topics (KIVOHPRMSyncFilterImplSettings.cpp) ----
// Each reads its setting on its first call and keeps the value for the life of the process.

// "HPRMSync.PageSize" (default 1000): the page size of every paged request. A value below 1
// is taken as the default, after an error line.
LONG GetPageSize();
// "HPRMSync.MaxItems" (default 0): the item limit of one listing; 0 or less, none.
LONG GetMaxItems();
// The item limit is set and `count` reaches it.
bool IsMaxItemsReached(LONG count);
// "HPRMSync.SeparateSyncBatches" (default 1): one page per listing call, with continuation
// and id batches.
bool GetSeparateSyncBatches();
// "HPRMSync.StreamSearch" (default 0): record searches use the "StreamSearch" endpoint.
bool GetStreamSearch();
// "HPRMSync.CanAddFolders" (default 1); every call writes the diagnostic line
// "HPRM CanAddFolders: " and the value as 1 or 0.
bool GetCanAddFolders();

// ---- Texts of the filter ----

// Between the service URL and the target of a location.
inline constexpr const char16_t* kLocationSeparator = u";";
// Before the target of a classification location.
inline constexpr const char16_t* kClassificationPrefix = u"classification=";
// Before the name of a user-defined field.
inline constexpr const char16_t* kUserFieldPrefix = u"udf:";

// The request headers of a ServiceAPI call. Any value other than Multipart and Form sends
// the JSON headers.
enum class ServiceApiContentMode : LONG {
    Multipart = 0,  // multipart uploads and record creation
    Json = 1,       // every GET and every JSON post
    Form = 2,       // form posts
};

class KIVOHPRMSyncFilterImpl : public LSBaseFileSyncFilter,
                               public QueryRepositorySlots,
                               public ILSLockingSyncFilter,
                               public ILSAddFolder,
                               public OnlineCheckSlots,
                               public ILSNeedsExtensionsCalls,
                               public ILSCreateSendLink,
                               public ILSEditDocPropsSyncFilter,
                               public DirectCopyMoveSlots,
                               public ILSFilterDispose {
public:
    // ==== The class and its constant hooks (KIVOHPRMSyncFilterImpl.cpp) ====

    KIVOHPRMSyncFilterImpl();
    // Leaves the SDK access component alone: raw_Dispose releases it.
    ~KIVOHPRMSyncFilterImpl() override;
    KIVOHPRMSyncFilterImpl(const KIVOHPRMSyncFilterImpl&) = delete;
    KIVOHPRMSyncFilterImpl& operator=(const KIVOHPRMSyncFilterImpl&) = delete;

protected:
    CStdStr GetFilterName() override;      // "HPRM"
    CStdStr GetSettingsPrefix() override;  // "HPRMSync"
    // Accepts every start point; *errorText is left alone.
    HRESULT ValidateStartPoint(const CStdStr& startPoint, BSTR* errorText) override;
    // MAPI_E_NOT_FOUND for every name: items are known by their stored file id.
    HRESULT GetRemoteFileIdFromName(const CStdStr& name, CStdStr& identity) override;
    CStdStr GetPathSeparator() override;                            // "/"
    HRESULT PrepareStartPoint(const CStdStr& startPoint) override;  // S_OK
    bool AllowsDuplicateNames() override;                           // true
    // GetCanAddFolders(), fetched at the first call and kept for the process.
    bool CanAddFolders() override;
    CStdStr GetKeyPropertyName() override;  // "Quellix.FromServerFileId"

    // ==== ServiceAPI client (KIVOHPRMSyncFilterImplServiceApi.cpp) ====
public:
    // Opens a new request (replacing the one `request` held) with `method`, `url` and the
    // headers of `mode`, and sends `body`, waiting for the reply. S_OK: the reply is in
    // `request`. A failing open answers its HRESULT, nothing sent; any failure of the send is
    // logged and answers E_FAIL. Exceptions of the open and the header calls reach the caller.
    // The Multipart mode announces `multipartBoundary`, the boundary of the body's form
    // (MultipartForm); without one it throws E_INVALIDARG before anything is opened. A request
    // that makes a record passes BusyRetry::Not503 (ILSHttpRequest.h). `failure` (may be null)
    // receives a failed send's text, as the GET overload's does.
    static HRESULT CallServiceApi(std::unique_ptr<ILSHttpRequest>& request, const CStdStr& method,
                                  CStdStr url, const _variant_t& body, ServiceApiContentMode mode,
                                  ILSShutdownInformerPtr informer,
                                  const CStdStr& multipartBoundary = CStdStr(),
                                  BusyRetry retry = BusyRetry::AfterEvery,
                                  CStdStr* failure = nullptr);
    // GETs `url` and parses the reply into `value`. S_OK, or the sending overload's failure
    // (`value` unchanged), or E_FAIL for a reply that is not JSON (the reply and the reader's
    // messages logged). `failure` (may be null) receives a failed send's text: the HTTP status
    // with its text (and the service's own error, where its reply holds one), or the
    // transport's error. With `date`, a JSON reply's "Date" header goes there ("" without one).
    static HRESULT CallServiceApi(CStdStr url, Json::Value& value, Json::Reader& reader,
                                  ILSShutdownInformerPtr informer, CStdStr* failure = nullptr,
                                  CStdStr* date = nullptr);
    // "ErrorCode: Message" of an HPRM error reply in `request` ("ResponseStatus"); a message
    // alone without a text code; "" for a reply that is not JSON or any other problem.
    static CStdStr ExtractHPRMJsonErrorFromResponse(const std::unique_ptr<ILSHttpRequest>& request);
    // The reply text of `request`; "" when there is none or it cannot be read (the request
    // may not have been sent). Never throws: it serves the logs of failed requests.
    static CStdStr GetResponseText(const std::unique_ptr<ILSHttpRequest>& request);

    // ==== Locations and repository properties (KIVOHPRMSyncFilterImplLocations.cpp) ====
    // A location is the service URL (";" written "%3B"), ";" and a target: a record uri,
    // "RecordFavorites", or "classification=" and "top", a classification uri or the
    // classification favourites (LocationText.h builds and cuts location texts).
public:
    // Splits `location` at its first ";": `serviceUrl` gets the text before it with every
    // "%3B" made ";" and then trailing "/" removed, `target` everything after it. The flags
    // tell a "RecordFavorites" target (any case) and one ending in "ClassificationFavorites"
    // (exact case). Without ";": an error line and E_INVALIDARG thrown, outputs untouched.
    static void ParseRepositoryLocation(const CStdStr& location, CStdStr& serviceUrl,
                                        CStdStr& target, bool& isRecordFavorites,
                                        bool& isClassificationFavorites);
    // Once per repository: unless "HPRMDatabaseInfo" is set and "HPRMDocInFoldersOnly" reads,
    // asks the ServiceAPI for the database and stores "HPRMDatabaseInfo" ("id-name") and
    // "HPRMDocInFoldersOnly". A failed request throws its HRESULT, its text (the HTTP status or
    // the transport's error) first written as the map's "Quellix.SyncIssueMessage"; a reply without
    // a first result holding an id and a name is an error line and E_FAIL thrown, nothing stored.
    static void LoadDatabaseInfo(ILSPropertyMap* repositoryMap, const CStdStr& serviceUrl,
                                 ILSShutdownInformerPtr informer);
    // The database id and name of "HPRMDatabaseInfo", cut at its first "-" (a name may hold
    // "-"). An empty property or an empty piece: "could not get dbinfo" and E_FAIL thrown.
    static std::pair<CStdStr, CStdStr> GetDatabaseIdAndName(ILSPropertyMap* repositoryMap);

protected:
    // Trims "/" from both ends of _folderLocation in place and parses it into _serviceUrl
    // and _folderUri (TakeFolderLocation); true.
    bool ParseSyncLocation(ILSPropertyMap* folderMap) override;
    // Parses the location of a folder to list (ParseRepositoryLocation) and, when its target
    // is one the listing reads (a record uri, "RecordFavorites", or "classification=" and
    // "top", a uri or a favourites target), makes its parts _serviceUrl and _folderUri and
    // sets the flags. Any other location is an error line and E_INVALIDARG thrown, with
    // _serviceUrl and _folderUri as they were.
    void TakeFolderLocation(const CStdStr& location, bool& isRecordFavorites,
                            bool& isClassificationFavorites);
    // _serviceUrl := "KIVO.WebServiceURL" of the repository map without trailing "/", then
    // LoadDatabaseInfo. A missing URL is logged and skipped. S_OK; LoadDatabaseInfo throws.
    HRESULT GetRepositoryProperties() override;
    // Writes _serviceUrl as "KIVO.WebServiceURL"; a failed write is logged and answered.
    HRESULT StoreRepositoryProperties() override;
    // The user the ServiceAPI sees ("Location/me"): the display name and the location's uri
    // in decimal (empty when the reply has none). A failed request or a reply without results
    // is an error line and E_INVALIDARG thrown.
    struct LoginUser {
        CStdStr name;
        CStdStr uri;
    };
    LoginUser GetLoginUser();
    // The display name of GetLoginUser.
    CStdStr GetLoginUserName() { return GetLoginUser().name; }

    // ==== Repository query (KIVOHPRMSyncFilterImplQuery.cpp) ====
public:
    HRESULT get_RequiresScopeParameter(VARIANT_BOOL* required) override;
    HRESULT raw_GetScopeParameterPrompt(BSTR* prompt) override;
    HRESULT raw_ValidateScopeParameter(BSTR scope, BSTR* validScope) override;
    HRESULT raw_RunQuery(LONG maxRows, BSTR scope, BSTR query, LONG unused1, LONG unused2,
                         BSTR* rows) override;
    HRESULT raw_GetResultLocation(BSTR result, BSTR* location) override;

    // ==== SDK access path (KIVOHPRMSyncFilterImplSdk.cpp) ====
    // With "HPRMSync.UseSDK" on, the record pages of a listing and the single-record reads go
    // through the SDK access component (IKIVOHPRMDotNetAccess.h) instead of the ServiceAPI:
    // one component for the whole process, created and initialised at its first use and
    // ended by raw_Dispose of any filter. Its replies have the ServiceAPI's shapes.
public:
    // Closes and releases the component when there is one; S_OK. A failing Close is answered
    // through the guard, and the component is kept.
    HRESULT raw_Dispose() override;
    // "HPRMSync.UseSDK" (default 0) is not 0; read once per process.
    static bool GetUseSDK();

protected:
    // The search envelope of `query` from the 1-based `start`, GetPageSize() records, parsed
    // into `value`. Creation and initialisation failures of the component, its COM errors and
    // E_FAIL for a reply that is not JSON (after the reply and the reader's messages) are
    // thrown.
    static void CallSDK(const CStdStr& query, LONG start, Json::Reader& reader, Json::Value& value);
    // The envelope of the record `uri` into `value`. A uri that is not a plain decimal is an
    // error line and E_INVALIDARG thrown before the component is called; otherwise as CallSDK.
    static void CallSDKDocProps(const CStdStr& uri, Json::Reader& reader, Json::Value& value);

    // ==== Send link and extensions (KIVOHPRMSyncFilterImplSendLink.cpp) ====
public:
    HRESULT get_pExtensionsCalls(IUnknown** extensionsCalls) override;
    HRESULT put_pExtensionsCalls(IUnknown* extensionsCalls) override;
    HRESULT raw_CreateSendLinkFiletext(ILSPropertyMap* repositoryMap, LONG unused,
                                       ILSPropertyMap* item, BSTR* text, BSTR* fileName) override;
    HRESULT raw_GetDocumentId(ILSPropertyMap* item, BSTR* documentId) override;
    HRESULT raw_GetDocumentVersion(ILSPropertyMap* item, BSTR* version) override;

    // ==== Folder listing (KIVOHPRMSyncFilterImplListing.cpp) ====
    // A folder stands for a container record, the record favourites, a classification, the
    // top of the classifications or the classification favourites. A container folder and a
    // classification's own records go to the record search; child classifications become
    // sub-folders (location "<service>;classification=<uri>") whatever the content mode. The
    // folder's target goes into search URLs as it stands, so it must be a plain decimal,
    // "top" or a favourites target: anything else is an error line and E_INVALIDARG thrown.
protected:
    // Lists the folder of the pass: forgets the previous listing's state, splits the
    // location (when _serviceUrl is empty or the location holds ";"), lists the folder
    // (nothing for ContentMode::Nothing) and, on the synced root folder with a map, writes
    // "KIVO.LoginNameForUser" and "KIVO.DisableFolderCreation" (failures of that step are
    // logged and passed over). S_OK; failures of the listing are thrown.
    HRESULT GetContents(ILSPropertyMap* folderMap, ContentMode mode) override;
    // Lists the documents that the made-by search `target` (see MadeBySearch.h) finds across
    // the repository, each with its container ("HPRM-RecordContainer").
    void SyncMadeBySearch(ILSPropertyMap* folderMap, const CStdStr& target);
    // Lists the first revision of the record that `target` (see RevisionSearch.h) names, as
    // its one item (location the revision's uri, revision 1), when the service lists one.
    void SyncFirstRevision(const CStdStr& target);
    // Appends the revision `uri`, last updated `updated`, to the item lists, in step with the
    // record items' lists.
    void AddRevisionItem(LONGLONG uri, DATE updated);
    // Lists the classification _folderUri: its child classifications, then, below the top,
    // the records filed in it.
    void SyncClassificationFolder(bool isClassificationFavorites, ContentMode mode);
    // Appends the child classifications that `url` (a classification search without paging
    // keys) finds, page by page (SearchPager) while the item limit allows. A failed request is
    // thrown as its HRESULT, a failure of the paging rule as E_FAIL; a child without "Uri"
    // throws the JSON conversion error.
    void GetClassificationChildren(const CStdStr& url);

private:
    // What the location of the folder being listed stands for.
    struct ListedFolder {
        bool isMainFolder = false;  // the synced root folder
        bool isRecordFavorites = false;
        bool isClassificationFavorites = false;
    };
    // Empties the child lists and resets the members that describe one listing.
    void ResetListing();
    // Splits _folderLocation into _serviceUrl and _folderUri when it is to be split.
    ListedFolder SplitFolderLocation(ILSPropertyMap* folderMap);
    // The record search of a container folder or the record favourites.
    void SyncContainerFolder(ILSPropertyMap* folderMap, const ListedFolder& folder,
                             ContentMode mode);
    // The folder's "KIVO.RecordType"; the root folder asks the server when its map has none
    // and stores the answer in its map and the main-folder properties. Empty without a map.
    CStdStr GetFolderRecordType(ILSPropertyMap* folderMap, bool isMainFolder);
    // Appends one child classification of a classification search reply.
    void AddClassificationChild(const Json::Value& child);
    // HasConvertibleTexts of a listed child (`kind` "Record" or "Classification"); a child
    // that is not is noted for ReportUnconvertibleChildren.
    bool IsConvertible(const Json::Value& child, const char* kind);
    // Tells the host which children the listing call passed over as their text cannot be
    // converted: the folder's "Quellix.SyncIssueFolderMessage" becomes "Not listed as their
    // text cannot be converted: " and "<kind> <uri>" of each (the first 20, then " and <n>
    // more"). A call that passed over none empties that message when it is such a text, and
    // leaves any other. Nothing without a map; a failed write is thrown.
    void ReportUnconvertibleChildren(ILSPropertyMap* folderMap);
    // "KIVO.LoginNameForUser" and "KIVO.DisableFolderCreation" on the root folder's map;
    // a failure is logged through the interface guard and passed over.
    void StoreMainFolderFacts(ILSPropertyMap* folderMap);
    // "KIVO.ServiceClock" on the listed folder's map: what the listing's pages told, empty when
    // none told it (one kept from an earlier listing, however old, would bound the search for a
    // lost upload's record ever further back); a failure is logged through the interface guard
    // and passed over.
    void StoreServiceClock(ILSPropertyMap* folderMap);

    // ==== Search pages and listed items (KIVOHPRMSyncFilterImplSearchPages.cpp) ====
    // A record search lists the records of a container, a classification or a favourites
    // list: a container record (one whose "RecordIsContainer" is true or whose record type is
    // one of the container types handed in) becomes a sub-folder, any other record an item,
    // as the content mode allows. A sub-folder's location is the service URL, ";" and its
    // uri, an item's its uri; both get their browser URL, permission mask and properties.
protected:
    // Lists the records of `query` (which the incremental rule may extend) into the lists:
    // one page of records not listed yet with separate batches, continuing from the folder's
    // "ChangeToken" (`folderMap` may be null), else every page. Failures are thrown; what was
    // listed before stays, and the post-content update then stores nothing.
    void SyncContainerRecords(ILSPropertyMap* folderMap, CStdStr& query,
                              const RecordTypeEntries& containerTypes, ContentMode mode,
                              bool isClassification);
    // The record search URL of `query` (sent as it stands) without paging keys. The records
    // answer their command ids unless documents inherit their folder's ("StreamSearch" then
    // when that setting is on); a classification's records always answer them.
    // `moreProperties` (",<name>..." or empty) follows the properties asked for.
    static CStdStr BuildContentQueryUrl(const CStdStr& serviceUrl, const CStdStr& query,
                                        bool isClassification,
                                        const CStdStr& moreProperties = CStdStr());
    // The properties a search asks for: the listing's own, the three user-field settings and
    // GetPropsToSync(), comma-separated. Built once per process.
    static CStdStr GetRecordPropertyList();
    // "" when GetPropsToSync() is not empty, else "HPRMSync.GetContentPropertySetName"
    // (default "All"). Built once per process.
    static CStdStr GetContentPropertySetName();
    // "HPRMSync.PropsToSync" (default empty) without leading and trailing blanks and ",".
    static CStdStr GetPropsToSync();
    // Lists the container records of `query` among `containerTypes` (all pages, from the
    // ServiceAPI) that are not listed yet: neither listed by this call nor, by `listed` (the
    // running listing's cursor), before it; their uris go to `batchIds`. Nothing without types.
    void SyncSubContainers(const CStdStr& query, const RecordTypeEntries& containerTypes,
                           const ListingCursor& listed, std::vector<CStdStr>& batchIds);
    // `number` with each character of "HPRMSync.RecNumCharsToMakeSafe" (default "\/") made a
    // blank.
    static CStdStr MakeRecordNumberSafe(const CStdStr& number);

    CStdStr GetItemRemoteLocation(unsigned index) override;
    LONG GetItemRemoteVersion(unsigned index) override;
    CStdStr GetItemServerRevision(unsigned index) override;
    CStdStr GetItemServerCreated(unsigned index) override;
    CStdStr GetItemServerCreator(unsigned index) override;
    CStdStr GetSubFolderRemoteLocation(unsigned index) override;
    // The browser URL of listed sub-folder (item) `index`: empty for a negative index,
    // E_INVALIDARG after an error line for one beyond the list. `location` is not read.
    HRESULT GetFolderUrl(const CStdStr& location, CStdStr& url, LONG index) override;
    HRESULT GetFileUrl(const CStdStr& location, CStdStr& url, LONG index) override;

private:
    // The values of one call of SyncContainerRecords.
    struct RecordSearch {
        const RecordTypeEntries& containerTypes;
        ContentMode mode;
        ListingCursor cursor{};           // where the listing stands, and its kind
        LONG numItemsReturned = 0;        // records read, counted from the container's first
        bool more = true;                 // the last page said that more records exist
        bool resumed = false;             // started from a stored continuation
        bool newestTaken = false;         // the incremental bookkeeping took its record
        std::vector<CStdStr> batchIds{};  // uris of the container records listed
    };
    // The record step: counts `record` and lists it as the search's mode allows.
    void ListRecord(const Json::Value& record, RecordSearch& search);
    // Lists a record of the sub-container search unless it is listed already.
    void AddSubContainer(const Json::Value& record, std::vector<CStdStr>& batchIds);
    // Appends a container record as a sub-folder named `name` (and its record number).
    void AddSubFolder(const Json::Value& record, const CStdStr& uriText, CStdStr name,
                      std::vector<CStdStr>& batchIds);
    // Appends any other record as an item.
    void AddItem(const Json::Value& record, const CStdStr& uriText, const CStdStr& fileName);

    // ==== Paging and change token (KIVOHPRMSyncFilterImplPaging.cpp) ====
    // A folder's "ChangeToken" holds where its listing stands (ListingCursor's text: the place
    // after the last record read, the listing's kind, and what tells the records read from
    // new ones), empty when the listing is complete; each listing call walks on from there
    // (ListingWalk), so that a record whose place moved while the listing ran is not skipped
    // and none is listed twice. A token of an earlier version (a plain start index) starts the
    // listing over. With separate batches each full listing call stores the uris of the
    // records it listed in the folder's custom store as "KIVOBatch<n>" (items first, then
    // containers, separated by ","; "," when none) and the count as "KIVONumBatches"; a call
    // from the first record starts over at batch 1. Each uri is in one batch of a listing.
protected:
    // The page of `query` from `start`: from the SDK access component with "HPRMSync.UseSDK",
    // else a GET of `pageUrl`. Failures are thrown.
    void GetRecordsPage(const CStdStr& query, LONG start, Json::Reader& reader, Json::Value& reply,
                        const CStdStr& pageUrl);
    // Stores the uris of this listing call (the listed items, then `batchIds`) as the next
    // batch, or as batch 1 when `startedAtFirst`; nothing for an incremental listing. No map,
    // a stored count that cannot be read or is not a decimal of 1 or more: an error line and
    // E_INVALIDARG thrown, nothing written. A failed write is thrown as its HRESULT.
    void StoreBatchIds(bool startedAtFirst, ILSPropertyMap* folderMap,
                       const std::vector<CStdStr>& batchIds);
    // Writes "ChangeToken" and, with incremental listing on, the incremental state; nothing
    // without a map, or when the last listing call failed (the folder keeps what it had). After
    // an unanswered deletion question "KIVO.LastFullSyncDateTime" is 0: the next listing is full.
    // S_OK; a failed write is thrown as _com_error.
    HRESULT StoreChangeToken(ILSPropertyMap* folderMap) override;
    // `_continuationStart` is not empty.
    bool HasMoreItems() override;

private:
    // Sets up `search` from the folder's continuation (separate batches and a map) and takes
    // the listing's kind: a continuing listing keeps the kind it started with, or starts over
    // when it cannot; a new one decides (ApplyIncrementalSyncQuery). A token that neither
    // ListingCursor nor an earlier version writes is an error line and E_INVALIDARG thrown.
    void StartRecordSearch(ILSPropertyMap* folderMap, CStdStr& query, RecordSearch& search);
    // Reads the folder's continuation into `search`; true when the listing goes on from it.
    bool ReadContinuation(ILSPropertyMap* folderMap, RecordSearch& search);
    // Walks the pages of `searchUrl` and lists their records not listed yet while the item
    // limit allows: one page that lists some with separate batches, else every page.
    void FetchRecordPages(const CStdStr& query, const CStdStr& searchUrl, RecordSearch& search);
    // Closes the search: the item limit (and SyncSubContainers), the batch, the continuation.
    void FinishRecordSearch(ILSPropertyMap* folderMap, const CStdStr& query, RecordSearch& search);
    // A GET of `url` into `reply`; a failure is thrown as its HRESULT, its reason kept in
    // _failureReason.
    void ReadServicePage(const CStdStr& url, Json::Reader& reader, Json::Value& reply);

    // ==== Incremental listing (KIVOHPRMSyncFilterImplIncremental.cpp) ====
    // With "HPRMSync.OnlyDoIncrementalSync" or "HPRMSync.IncrementalSyncMaxMinutes" set, a
    // container listing may ask only for records updated since the newest record of its last
    // complete listing (" and updated>=<date>"). The folder keeps "KIVO.LastFullSyncDateTime"
    // and "KIVO.IncrementalSyncLastDocId": four tab-separated fields, the uri and date of the
    // newest record of the last complete listing and of the running one. The dates are read
    // in the forms a server sends (with or without a fraction and "Z") and kept as
    // DateBoundText ("YYYY-MM-DDTHH:MM:SS"). A listing decides its kind when it starts and
    // keeps it over all its passes.
public:
    // -1 when "HPRMSync.OnlyDoIncrementalSync" is on, else "HPRMSync.IncrementalSyncMaxMinutes".
    static LONG LoadIncrementalSyncSettings();
    // Incremental listing is switched on; decided once per process.
    static bool GetIncrementalSyncSettings();

protected:
    // Decides whether this listing is full or incremental (`_isFullListing`) and, for an
    // incremental one, extends `query`. Loads the folder's state (`folderMap` may be null)
    // into the four fields whenever incremental listing is switched on, after clearing them.
    void ApplyIncrementalSyncQuery(ILSPropertyMap* folderMap, CStdStr& query);
    // The same for a listing that goes on as the kind it started with (`full`): loads the
    // state and, for an incremental one, extends `query`. False when an incremental listing
    // cannot go on (switched off, an item limit, a classification, a start-point argument
    // below 1, a state that is not well formed): the listing is then to start over.
    bool ResumeIncrementalSyncQuery(ILSPropertyMap* folderMap, CStdStr& query, bool full);

private:
    // Forgets the decision and the state of the listing before.
    void ResetIncrementalState();
    // Incremental listing is possible for this pass and folder (the start-point argument,
    // a container: neither a classification nor the record favourites).
    bool CanListIncrementally() const;
    // The listing is incremental: extends `query` by the lower bound.
    void StartIncrementalListing(CStdStr& query);
    // Loads the folder's state; false for a state that is not well formed (error line).
    bool LoadIncrementalState(ILSPropertyMap* folderMap);
    // The listing is full by the settings, the start-point argument, the folder kind and the
    // folder's last full listing.
    bool IsFullListingDue(ILSPropertyMap* folderMap) const;

    // ==== Record JSON to item properties (KIVOHPRMSyncFilterImplRecordJson.cpp) ====
    // A record member becomes a text under "HPRM-" and its encoded name (EncodeFieldName); a
    // reference adds its uri under that name and "KIVOUri"; a user-defined field of "Fields"
    // goes under "HPRM-udf:" and its encoded name. Numbers are written as 64-bit decimals.
protected:
    // Adds an entry to `properties` for every member of `record` but "EnabledCommandIds",
    // "TrimType" and "Fields" (whose members are the user-defined fields). Failures of the
    // JSON and date readers are thrown.
    void SetPropsFromRecordJson(const Json::Value& record, PropertyValues& properties);
    // Adds the entry of the user-defined field `name` (`field` holds "__type" and "Value")
    // under `prefix`, "udf:" and the encoded name; a type it does not know gives an empty
    // entry and an error line.
    static void GetUdfFieldValue(PropertyValues& properties, const CStdStr& prefix,
                                 const CStdStr& name, const Json::Value& field);
    // The sender: the field GetFromUserFieldName() names, else the NameString of
    // "RecordAuthor" (a message) or "RecordCheckedInBy", else of "RecordCreator"; an error
    // line and E_FAIL thrown when there is none.
    static CStdStr GetFromUserValue(bool isMessage, const Json::Value& record);
    // The field GetToUserFieldName() names; "" when unset or absent.
    static CStdStr GetToUserValue(const Json::Value& record);
    // A message: the date of the field GetReceivedDateUserFieldName() names, else of
    // "RecordDateCreated"; another record: the date of "RecordDateModified"; "" when absent.
    static CStdStr GetReceivedDateValue(bool isMessage, const Json::Value& record);

    // ==== Permission masks (KIVOHPRMSyncFilterImplPermissions.cpp) ====
    // Masks: PermMaskFull, PermMaskNoDelete, PermMaskNoEdit, PermMaskAddOnly and
    // PermMaskReadOnly of NamedProperties.h. Failed requests are thrown as their HRESULT (their
    // reason kept in _failureReason), a reply without a result as E_FAIL after an error line.
protected:
    // Appends the command ids of record `uri` ("EnabledCommandIds" of RecCheckOut,
    // RecCheckIn, Remove and DropFile; or, with "HPRMSync.UseAllowedAccessControls", those
    // its "AllowedAccessControls" map to).
    void GetEnabledCommandIds(LONGLONG uri, std::vector<CStdStr>& commandIds);
    // The mask of a record or classification from its "EnabledCommandIds", the folder's ids
    // when documents inherit them (unless `mayInherit` is false: the object was asked for its
    // own ids, and none means none), its finalization and its last part.
    CStdStr GeneratePermMaskForItem(const Json::Value& object, PermissionKind kind, LONGLONG uri,
                                    bool mayInherit = true);
    // The mask of the object `uri` (a plain decimal, or "top" for a classification, which is
    // read-only without a request); any other text throws E_INVALIDARG.
    CStdStr GetPermMaskForUri(const CStdStr& uri, PermissionKind kind);
    // From the listed children's masks, else by request: an item's location is its uri, a
    // sub-folder's the service URL, ";" and its uri, a classification's the service URL, ";",
    // "classification=" and its uri. A favourites location is read-only without a request.
    HRESULT isItemReadOnly(const CStdStr& location, bool* readOnly,
                           CStdStr* permissionMask) override;

    // ==== Check-out (KIVOHPRMSyncFilterImplCheckout.cpp) ====
    // The record of an item is its "Quellix.FromServerFileId". Nothing is written on the item:
    // its "ows-CheckoutUser" follows at the next listing or refresh.
public:
    // Checks the item's record out: E_FAIL after an error line when the item's record uri is
    // empty, else the answer of CheckoutRecord.
    HRESULT raw_Checkout(ILSPropertyMap* item) override;
    // The check-in slot: E_NOTIMPL.
    HRESULT raw_Checkin(ILSPropertyMap* item) override;
    // *checkedOut := 0xFF or 0 by get_IsCheckedOut; on failure it keeps its value.
    HRESULT raw_IsCheckedOut(ILSPropertyMap* item, boolean* checkedOut) override;
    // As raw_Checkout, cancelling the check-out (UndoCheckoutRecord).
    HRESULT raw_CancelCheckout(ILSPropertyMap* item) override;

protected:
    // The item's "ows-CheckoutUser" and the one listed for item `index` differ (exactly).
    bool CheckoutUserDiffers(USHORT index, ILSPropertyMap* item) override;
    // The one virtual operation this class adds, after the base's hooks. Reads the record's
    // "RecordIsCheckedOut"; a reply without exactly one result is E_INVALIDARG.
    virtual HRESULT get_IsCheckedOut(ILSPropertyMap* item, VARIANT_BOOL* checkedOut);
    // Posts the service action "Checkout" ("UndoCheckout") of the record `uri` as a form. A
    // uri that is not a plain decimal is an error line and E_INVALIDARG thrown, nothing sent.
    // S_OK, or the failing HRESULT after an error line with the reply text, which also goes
    // to `replyText`.
    static HRESULT CheckoutRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                  ILSShutdownInformerPtr informer, CStdStr& replyText);
    static HRESULT UndoCheckoutRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                      ILSShutdownInformerPtr informer, CStdStr& replyText);

    // ==== Online check (KIVOHPRMSyncFilterImplOnlineCheck.cpp) ====
    // An item is compared with its record by the check-out user and every "HPRM-" property
    // but those of "HPRMSync.IgnorePropsFilterFullCheckHasNoChanges", values without regard
    // to case.
public:
    // Outside a pass: *changeCode := 0 (no change), 1 (changed on the server) or 4 (changed
    // on both sides), from the record's date, check-out user and properties. An item without
    // a local date answers 0 unasked.
    HRESULT raw_HasChangesOnline(ILSPropertyMap* repositoryMap, ILSPropertyMap* item,
                                 LONG* changeCode, ILSShutdownInformer* informer,
                                 LONG unused) override;

protected:
    // Listed item `index` shows no change that matters: its check-out user (case aside) and
    // FindChangedServerProps with the check-out names ignored. An index without a listed map
    // is an error line and E_FAIL thrown.
    bool FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item) override;
    // No "HPRM-" entry of `recordProperties` outside the ignore list (and, with
    // `ignoreCheckout`, the four check-out names) differs from the item's property of that
    // name, letter case aside; an absent item property reads as "".
    bool FindChangedServerProps(const PropertyValues& recordProperties, ILSPropertyMap* item,
                                bool ignoreCheckout);
    // The record `uri` into `value` (its "Results"): from the SDK access component with
    // "HPRMSync.UseSDK", else a record search for "uri:<uri>". A uri that is not a plain
    // decimal is an error line and E_INVALIDARG thrown, nothing asked; failures are thrown.
    static void GetRecordByUri(const CStdStr& serviceUrl, const CStdStr& uri, Json::Value& value,
                               Json::Reader& reader, ILSShutdownInformerPtr informer);

    // ==== Single-item refresh (KIVOHPRMSyncFilterImplRefresh.cpp) ====
protected:
    // Writes the record `remoteFileId` (a plain decimal, else E_INVALIDARG thrown unsent) onto
    // the item, then the item's full property set. S_OK also when the search finds not
    // exactly one record (nothing written); E_FAIL when the item's stored file id cannot be
    // read. A failed request is thrown, and so is a failed write but those of the date,
    // "Extension" and "Quellix.FormRegionClass", which are passed over.
    HRESULT RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                   ILSPropertyMap* item) override;

    // ==== Download and remote hash (KIVOHPRMSyncFilterImplDownload.cpp) ====
protected:
    // Downloads the document of the record `location` into `localPath`, which the download
    // replaces only when it is whole (DownloadSibling). An empty `localPath` answers
    // E_INVALIDARG before anything is sent. A failed download answers E_FAIL, the item marked
    // "ERRORSUCCESS" with the failure's text; the local file is then as it was.
    HRESULT CopyFileToLocal(const CStdStr& location, const CStdStr& localPath, ILSPropertyMap* item,
                            const CStdStr& progressLabel) override;
    HRESULT GetRemoteFileHash(const CStdStr& location, CStdStr& hash, CStdStr* failure) override;
    // The hash of the file the last download put at `localPath`, read through that very file
    // (never through what stands at its path by then); else the base's.
    HRESULT GetHashForDownloadedFile(const CStdStr& localPath, CStdStr& hash) override;

private:
    // The file the last download put in place, held open until it is hashed.
    struct PlacedDownload {
        CStdStr path;
        platform::PosixFile file;
    };
    std::optional<PlacedDownload> _placedDownload;

    // The document of record `uri` (of the revision `uri` in a listing of revisions) into
    // `localPath`; a 404 gives an empty file only for a record that HasNoDocument. Failures are
    // thrown.
    void DownloadDocument(LONGLONG uri, const CStdStr& localPath, const CStdStr& progressLabel);
    // What a failed download met: its text (empty when none is known), and whether the service
    // refused the read for good or answered with its own error that may pass.
    struct ReadFailure {
        CStdStr text;
        bool refused = false;
        bool serviceFailed = false;
    };
    // CopyFileToLocal but for the item: a failed download answers E_FAIL and fills `failure`.
    HRESULT ReadDocumentTo(const CStdStr& location, const CStdStr& localPath,
                           const CStdStr& progressLabel, ReadFailure& failure);
    // The record `uri` is known to hold no electronic document: its listed item's
    // "RecordIsElectronic", or, when that is not known, a read of the record. False after an
    // error line when neither tells.
    bool HasNoDocument(LONGLONG uri);

    // ==== Upload (KIVOHPRMSyncFilterImplUpload.cpp) ====
    // A document goes up in one multipart POST to "Record" (MultipartForm, a boundary of its
    // own per post): the form's head, the file's bytes streamed as they are sent, the tail.
public:
    // The form fields of a new record or folder from the item's edited fields (changed-field
    // list, by field name, in list order): "RecordRecordType" entries are left out,
    // "HPRM-RecordRecordTypeKIVOUri" goes out as "RecordRecordType", "udf:" is cut from
    // user-defined fields, "RecordAssignee" is resolved with GetLocationForUser (the result
    // also into `assignee`), empty values are left out. Then "RecordTitle" = `title` unless a
    // "RecordTitle" or "RecordTypedTitle" was edited; "RecordRecordType"
    // = "KIVO.AddFolderRecordType" unless a type was edited (an error line "No record type
    // set" when that is empty too); "RecordNotes" = "KIVO.AddItemMigrationLocation" with its
    // backslashes doubled, when set. A null map throws E_INVALIDARG; failed location searches
    // throw their HRESULT, a refused login name its hresult_exception.
    static FormFields BuildRecordFormFields(ILSPropertyMap* item, const CStdStr& title,
                                            CStdStr& assignee, const CStdStr& serviceUrl,
                                            ILSShutdownInformerPtr informer);

protected:
    // Sends the file at `localPath` as a new revision of the item's record (`existsOnServer`)
    // or as a new record filed under _folderUri; `identity` gets the record's uri. The file
    // that cannot be opened throws its errno value as an int; one of 4 GiB or more throws
    // hresult_exception E_FAIL; a revision without a stored uri throws hresult_exception
    // E_INVALIDARG; nothing is sent then. A refused post answers its HRESULT (the HPRM error
    // marked "ERROR" on the item); a reply without a record E_FAIL; a new record or revision
    // without its document, or a file whose size or modification time changed while it was
    // sent, E_FAIL with the record's uri (marked "ERRORSUCCESS"). A failed assignee post or
    // date write after the record exists is marked "ERRORSUCCESS" and answers S_OK. A new
    // record the service refused marks the item "KIVO.FolderGone" when a read of the folder's
    // own record then proves it gone.
    HRESULT CopyFileRemote(const CStdStr& localPath, const CStdStr& name, ILSPropertyMap* item,
                           bool existsOnServer, CStdStr& identity) override;
    // The record in which a new record of container `containerUri` (a plain decimal, else
    // E_INVALIDARG thrown) is filed: the container itself, or, when the database refuses
    // filing into closed containers, its "RecordLastPartRecord" (asked once per container and
    // filter object). A failed request throws its HRESULT, its text in `failure` (may be null).
    LONGLONG GetParentRecordUri(const CStdStr& containerUri, CStdStr* failure = nullptr);
    // The database does not let records be filed into closed containers: its
    // "DatabaseClosedContainer" is "Prevent", or, without one, its
    // "DatabaseFileIntoClosedContainers" is false. A failed request throws its HRESULT (its text
    // in `failure`, which may be null), a reply without exactly one database E_FAIL.
    bool GetDatabaseDenyClosedContainers(CStdStr* failure = nullptr);

private:
    // The head of the upload's body: a revision of the item's record, or a new record with
    // the item's fields (`assignee` gets the edited assignee).
    MultipartForm BuildUploadForm(const CStdStr& name, ILSPropertyMap* item, bool existsOnServer,
                                  CStdStr& assignee);
    // Marks `item` "KIVO.FolderGone" when _folderUri is a container whose read proves it gone
    // from the server (true); an unanswered read, or a folder of another kind, marks nothing.
    bool MarkFolderGone(ILSPropertyMap* item);
    // BuildUploadForm; a new record's failure to read its container marks a deleted folder.
    MultipartForm BuildUploadFormFor(const CStdStr& name, ILSPropertyMap* item, bool existsOnServer,
                                     CStdStr& assignee);

    // ==== Record metadata requests (KIVOHPRMSyncFilterImplMetadata.cpp) ====
    // Every uri text is checked to be a plain decimal before anything is sent (an error line
    // and E_INVALIDARG thrown otherwise); a failed GET throws its HRESULT.
public:
    // The single element of "Results" of "<serviceUrl>/<objectType>/<uri>?properties=
    // <properties>&format=json"; null when the reply has not exactly one. A failed GET's text
    // goes to `failure` (may be null).
    static Json::Value GetTrimObjectJson(const CStdStr& serviceUrl, const CStdStr& objectType,
                                         const CStdStr& uri, const CStdStr& properties,
                                         ILSShutdownInformerPtr informer,
                                         CStdStr* failure = nullptr);
    // The ACL a new child of the record gets, as compact JSON text: the default ACL of the
    // classification the record is filed in, else the record's own ACL. "" after an error
    // line when the record or classification cannot be read or there is no ACL.
    static CStdStr GetRecordACLJson(const CStdStr& recordUri, const CStdStr& serviceUrl,
                                    ILSShutdownInformerPtr informer);
    // The record's record type: its name with `wantName`, else its uri in decimal. A reply
    // that does not describe exactly one record is an error line and E_INVALIDARG thrown.
    static CStdStr GetRecordType(const CStdStr& recordUri, const CStdStr& serviceUrl,
                                 ILSShutdownInformerPtr informer, bool wantName);
    // Posts the record's new assignee (sent as a JSON string); nothing for an empty one.
    // A failed post throws hresult_exception with the HPRM error text, or its bare HRESULT.
    static void UpdateRecordAssignee(const CStdStr& assignee, const CStdStr& recordUri,
                                     const CStdStr& serviceUrl, ILSShutdownInformerPtr informer);
    // As above, the reply asked for the record's revision number and update time: the record
    // as the reply gives it goes to `updated` (a null value when nothing was sent, or the reply
    // holds no record).
    static void UpdateRecordAssignee(const CStdStr& assignee, const CStdStr& recordUri,
                                     const CStdStr& serviceUrl, ILSShutdownInformerPtr informer,
                                     Json::Value& updated);
    // Posts the record's ACL (JSON text of GetRecordACLJson, sent as it is); nothing for an
    // empty one. Fails as UpdateRecordAssignee.
    static void UpdateRecordACL(const CStdStr& aclJson, const CStdStr& recordUri,
                                const CStdStr& serviceUrl, ILSShutdownInformerPtr informer);

    // ==== User location search (KIVOHPRMSyncFilterImplUserLocation.cpp) ====
    // Settings, read once: "HPRMSync.PrefixToLoginName" (put before every login name) and
    // "HPRMSync.LocationSearchProps" (the Location properties to search; empty: no search).
public:
    // `name` := SearchLocationUri of the prefixed name, copied to `location`. An empty name
    // stays empty: no prefix, no request. A failed request throws its HRESULT.
    static void GetLocationForUser(CStdStr& name, const CStdStr& serviceUrl,
                                   ILSShutdownInformerPtr informer, CStdStr& location);
    // The uri (decimal) of the one known Location (type not "Unknown") that the search for
    // `name` in the search properties finds, over every page (SearchPager); otherwise `name`,
    // after an error line with the count. In the query `name` stands between double quotes as
    // it is; a name holding a double quote is refused (error line, hresult_exception
    // E_INVALIDARG, nothing sent). Without search properties `name`, nothing sent. A failed
    // request throws its HRESULT, a failure of the paging rule E_FAIL.
    static CStdStr SearchLocationUri(const CStdStr& name, const CStdStr& serviceUrl,
                                     ILSShutdownInformerPtr informer);

    // ==== Create folder (KIVOHPRMSyncFilterImplCreateFolder.cpp) ====
    // A new folder is a new container record filed in the parent's container record or
    // classification: one multipart POST to "Record" with the folder's edited fields, then,
    // with "HPRMSync.RecordTypeFoldersInheritACL", the parent's ACL, and the edited assignee.
protected:
    // CreateFolderRecord with the filter's informer; S_OK. Failures are thrown.
    HRESULT CreateFolderRemote(LONG hostValue, const CStdStr& parentLocation, const CStdStr& name,
                               ILSPropertyMap* newFolderMap, CStdStr& newLocation) override;
    // Creates the record under the target of `parentLocation` (ParseRepositoryLocation) and
    // sets `newLocation` to the parent's service URL, ";" and the new uri. S_OK; failures are
    // thrown.
    static HRESULT CreateFolderRecord(const CStdStr& parentLocation, const CStdStr& name,
                                      ILSPropertyMap* newFolderMap, CStdStr& newLocation,
                                      ILSShutdownInformerPtr informer);
    // The uri of a new container record named `name` in `parentUri`: a record uri, or
    // "classification=" and a classification uri; any other text is an error line and
    // E_INVALIDARG thrown, nothing sent. A refused post writes
    // "KIVO.FolderDeferCreationUntilParentSync" (the process id) on a folder map
    // ("KIVO.IsFolderPropMap") and throws hresult_exception with the HPRM error text, else the
    // bare HRESULT; a reply without a record throws E_FAIL. A failed ACL or assignee update
    // leaves the record created and its text in the folder's "Quellix.SyncIssueFolderMessage".
    static CStdStr CreateRecord(ILSPropertyMap* newFolderMap, const CStdStr& name,
                                const CStdStr& parentUri, const CStdStr& serviceUrl,
                                ILSShutdownInformerPtr informer);

    // ==== Rename and update (KIVOHPRMSyncFilterImplRename.cpp) ====
    // A rename changes the record's "RecordTitle", an update the fields of the item's
    // changed-field list; each is one JSON POST to "Record?format=json". Uris are checked
    // before anything is sent (E_INVALIDARG thrown after an error line); names and values go
    // in as JSON string content. A refused post throws hresult_exception with the HPRM error
    // text, or answers its HRESULT when the reply has none.
protected:
    // Renames the item's record `identity` (the record uri) to `newName` without its last
    // extension.
    HRESULT RenameFileRemote(const CStdStr& identity, const CStdStr& newName) override;
    // RenameItemRecord with the filter's informer.
    HRESULT RenameFolderRemote(const CStdStr& location, const CStdStr& displayName,
                               ILSPropertyMap* folderMap) override;
    // Renames the folder record of `location` to the whole `displayName` (a folder has no
    // extension), at the service URL of the map's "Quellix.RepositoryLocation" (E_FAIL thrown
    // without one).
    static HRESULT RenameItemRecord(const CStdStr& location, const CStdStr& displayName,
                                    ILSPropertyMap* folderMap, ILSShutdownInformerPtr informer);
    // Posts `title` as the "RecordTitle" of `uri`; `reply` gets the reply text of a refused
    // post.
    static HRESULT RenameRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                ILSShutdownInformerPtr informer, CStdStr& reply,
                                const CStdStr& title);
    // Posts the fields of the item's changed-field list, with their current values, to its
    // record (plain fields as members, "udf:" fields in "Fields"; a "RecordAssignee" as the
    // location uri of that user). S_OK when the list is empty (nothing sent). A stored id that
    // cannot be read answers its HRESULT; failed location searches are thrown.
    HRESULT UpdateProperties(ILSPropertyMap* item) override;

    // ==== Deletion detection (KIVOHPRMSyncFilterImplDeletionDetection.cpp) ====
    // Whether what the host holds is gone from the server, from the state of the current
    // listing: its lists of locations, the id batches stored on the folder (batch mode), or
    // the container's removals since the last complete listing (incremental). What those miss
    // is gone from the folder only on a proof of the service (RecordPresence.h): a search of
    // the folder's own record query for it that answers without it. Answers: S_OK gone,
    // S_FALSE still there, E_FAIL cannot be told. With incremental listing on, a question that
    // cannot be answered makes the folder's next listing a full one ("KIVO.LastFullSyncDateTime"
    // 0), whose batches ask it again: an incremental one would not see that removal again.
protected:
    // Without separate batches, a record among the listed items exists (E_FAIL, *exists true,
    // before the pass has listed). Any other record is read: only a proof (ReadRecordPresence)
    // makes it not exist; a read without one answers E_FAIL.
    HRESULT DoesItemExistRemote(const CStdStr& nameOrId, bool* exists) override;
    // Provides no date: false.
    bool GetLastModifiedDateRemote(const CStdStr& location, SYSTEMTIME* date) override;
    // S_FALSE for a key the listing lists. In batch mode CheckBatchedIds, but for a
    // classification key; otherwise ConfirmDeleted (E_FAIL before the pass has listed). A
    // question whose request failed leaves its text as the folder map's
    // "Quellix.SyncIssueMessage", for the host's failure line.
    HRESULT IsDeletedRemote(PCWSTR key, LONG isFolder) override;
    // S_FALSE while the listing has pages to go. The key's uri (after its last ";") is looked
    // up in the removals (an incremental listing) or the stored batches, read once per
    // listing; a stored count that does not read or is not a decimal of 1 or more answers
    // E_FAIL after an error line, nothing loaded. A batch that does not read is thrown as its
    // HRESULT; a uri that is no plain decimal throws E_INVALIDARG. What the batches miss, or
    // the removals hold, is ConfirmDeleted (its `failure` too).
    HRESULT CheckBatchedIds(const CStdStr& key, CStdStr& failure);
    // The uri is among the container's removals since the last complete listing (none without
    // its date), asked once per listing; any uri is when the service answers without a result
    // (it has no such container). A failed request is thrown as its HRESULT, a reply without
    // results as E_FAIL.
    bool UriDeletedSinceLastSync(const CStdStr& uri);

private:
    // IsDeletedRemote for a key the listing does not list.
    HRESULT AnswerDeleted(const CStdStr& key, CStdStr& failure);
    // Asks the service whether what `key` names is gone from the folder listed: a
    // classification key by a read of the classification, any other by SearchFolderPresence
    // of _listingQuery (E_FAIL after an error line when the folder lists no records). S_OK
    // absent, S_FALSE present, E_FAIL no proof (a failed request's text to `failure`).
    HRESULT ConfirmDeleted(const CStdStr& key, CStdStr& failure);
    // A deletion question of this listing could not be answered: with incremental listing on,
    // the folder's next listing is a full one (written at once, and by StoreChangeToken).
    void NoteUnansweredQuestion();

    // ==== Delete (KIVOHPRMSyncFilterImplDelete.cpp) ====
    // A record is deleted with its contents by the ServiceAPI ("Record/<uri>/Delete"), or, for
    // an item when "HPRMSync.SoftDeleteApiUrl" is set, by a JSON post to that URL whose body
    // is "HPRMSync.SoftDeleteApiBodyFormat" with the uri in its one "%d" ("%%" a percent
    // sign). Uris are checked before anything is sent (E_INVALIDARG thrown after an error
    // line). A post the service answered with its own error gives its whole reply as `message`,
    // whatever its status, and answers LS_E_REFUSED_BY_SERVICE for a refusal before it acted
    // (ServiceError::IsRefusal; the soft-delete endpoint's "Error" too), LS_E_SERVICE_ERROR for
    // one that may come after (ServiceError::IsFailure, a 500). A wrong body format gives its
    // message too (E_INVALIDARG). Any other failure got no answer (a proxy's page, a busy
    // server, a time-out) and may be tried again.
protected:
    // DeleteFileRevisionRemote of whatever revision the record is.
    HRESULT DeleteFileRemote(const CStdStr& identity, CStdStr& message) override;
    // Deletes the item's record `identity` at _serviceUrl only when a search of the folder
    // listed proves it filed there, still the revision `revision` when that is not empty
    // (SearchFolderRevision of _listingQuery, one request). The copy of a record since filed
    // elsewhere is only a stale copy (LS_S_NOT_FILED_HERE, nothing sent), as is one whose record
    // a read proves gone (LS_S_GONE_FROM_SERVER); a record
    // revised since answers LS_E_CHANGED_ON_SERVER, nothing sent. No listing in this pass, a
    // folder that lists no records or a search or read without a proof: LS_E_NOT_CHECKED,
    // nothing sent, the text of a failed search or read (if any) its message.
    HRESULT DeleteFileRevisionRemote(const CStdStr& identity, const CStdStr& revision,
                                     CStdStr& message) override;
    // The record `identity`, not in the folder listed: LS_S_GONE_FROM_SERVER when its read
    // proves it gone, LS_S_NOT_FILED_HERE when it is there, LS_E_NOT_CHECKED without an answer.
    HRESULT GoneOrFiledElsewhere(const CStdStr& identity, CStdStr& failure);
    // The presence and revision of `identity` in the folder listed, from a search answered
    // promptly: a slow answer may be older than its arrival, so it is asked again; Unknown when
    // the last read is slow too. A failed search's text goes to `failure`.
    RecordPresence FreshFolderRevision(const CStdStr& identity, CStdStr& revision,
                                       CStdStr& failure);
    // DeleteItemRecord with the filter's informer.
    HRESULT DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message) override;
    // Hard-deletes the folder's record: the uri of its folder location at the service URL of
    // its "Quellix.RepositoryLocation" (both thrown when missing).
    static HRESULT DeleteItemRecord(ILSPropertyMap* folderMap, CStdStr& message,
                                    ILSShutdownInformerPtr informer);
    // Soft-deletes an item's record when soft deletes are configured, else hard-deletes.
    static HRESULT DeleteRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                ILSShutdownInformerPtr informer, CStdStr& message, bool isFolder);
    // S_OK; E_INVALIDARG (string resource 4254 as the message, nothing sent) for a body
    // format without exactly one "%d"; a failed post's HRESULT; E_UNEXPECTED (no message) for
    // a reply that is not JSON; LS_E_REFUSED_BY_SERVICE for a reply array whose first element
    // has an "Error" that is not null (its text the message).
    static HRESULT SoftDeleteRecord(const CStdStr& uri, ILSShutdownInformerPtr informer,
                                    CStdStr& message);
    // S_OK, LS_E_REFUSED_BY_SERVICE or LS_E_SERVICE_ERROR (the service's own error), or the
    // failed post's HRESULT.
    static HRESULT HardDeleteRecord(const CStdStr& serviceUrl, const CStdStr& uri,
                                    ILSShutdownInformerPtr informer, CStdStr& message);

    // ==== Direct move (KIVOHPRMSyncFilterImplMove.cpp) ====
public:
    HRESULT raw_GetSourceForCopyOrMoveMessageIfAllowed(
        VARIANT_BOOL isMove, ILSPropertyMap* sourceFolderMap, ILSPropertyMap* destinationFolderMap,
        LONG unused1, LONG unused2, ILSPropertyMap* item, BSTR text, BSTR* source) override;
    HRESULT raw_DoMessageMove(ILSPropertyMap* item, ILSPropertyMap* destinationFolderMap,
                              BSTR sourceForAction, LONG unused) override;
    HRESULT raw_GetMoveDisplayText(LONG unused1, LONG unused2, BSTR* text) override;

    // ==== Record-type catalogue (KIVOHPRMSyncFilterImplRecordTypes.cpp) ====
    // The catalogue ("CTInfo") is an XML document of the server's property and field
    // definitions and its record types; each record type has a document of its own, the
    // property "CT-" and its uri, holding its data-entry form. "CTInfoVer" is the setting
    // "HPRMSync.CtInfoFromServerVer" the stored catalogue was built for.
public:
    // Per-record-type documents by property name ("CT-" and the uri).
    using PerTypeDocuments = std::map<CStdStr, CStdStr>;
    // Field-definition name to the comma-separated names of the record types that use it.
    using FieldUseMap = std::map<CStdStr, CStdStr>;

protected:
    // The catalogue text stored in `repositoryMap` (may be null) when there is one for the
    // configured version; otherwise one built anew from the ServiceAPI at `serviceUrl`
    // (without a trailing "/"), whose per-record-type documents go into `perTypeDocuments`.
    // When the stored version differs from the setting, a rebuild writes each per-type
    // document (only when a catalogue was stored), then "CTInfo" and "CTInfoVer", to the map;
    // otherwise it writes nothing. Failed requests are thrown as their HRESULT, DOM failures
    // as _com_error, failures of the paging rule (SearchPager) as E_FAIL; the stored catalogue
    // is then unchanged.
    static CStdStr GetCTInfo(const CStdStr& serviceUrl, ILSPropertyMap* repositoryMap,
                             ILSShutdownInformer* informer, PerTypeDocuments& perTypeDocuments);
    // Every field definition of the server, paged (SearchPager); a failed open is thrown as its
    // HRESULT, a reply that is not JSON or a failure of the paging rule as E_FAIL, a failed
    // send as the send throws it.
    static FieldUseMap GetFieldDefinitions(const CStdStr& serviceUrl,
                                           ILSShutdownInformer* informer);
    // The record types of the catalogue (GetCTInfo with a map of its own), in catalogue
    // order; with `containersOnly`, only container record types. Answers from the entries
    // of the last catalogue text it parsed while the text is the same. A catalogue that does
    // not load throws E_FAIL; a record type without its UsualBehaviour, Name or Uri throws
    // HRESULT_FROM_WIN32(ERROR_NOT_FOUND) after an error line; a Uri that is not a plain
    // decimal (after an error line) or an empty ContainerLevel throws E_INVALIDARG. All are
    // thrown bare.
    RecordTypeEntries GetRecordTypes(const CStdStr& serviceUrl, ILSPropertyMap* repositoryMap,
                                     bool containersOnly, ILSShutdownInformer* informer);
    // The ContainerLevel of the first entry with `uri`; 0 after an error line when none.
    static LONG FindRecordTypeLevel(const RecordTypeEntries& entries, LONGLONG uri);
    // Builds or reads the catalogue for the base's repository map: the per-type documents go
    // to the main-folder map, the text to _ctInfo, and the cached field set is dropped. A
    // failure is thrown and changes nothing.
    void UpdateContentTypeInfo() override;

    // The record types GetRecordTypes last parsed from `catalogue`.
    struct ParsedRecordTypes {
        bool parsed = false;
        CStdStr catalogue;
        RecordTypeEntries entries;
    };
    ParsedRecordTypes _parsedRecordTypes[2];  // by the containers-only flag

    // ==== Documents-allowed rules (KIVOHPRMSyncFilterImplDocsAllowed.cpp) ====
    // Folders that take no documents get "Quellix.NoDocsAllowed": classifications always, and,
    // when the database takes documents only within folders ("HPRMDocInFoldersOnly" of the
    // repository map), every folder whose record type is not a container record type of the
    // usual behaviour "Folder" (exact case).
protected:
    // Documents may not be added to the folder at `location`. Its record type is the map's
    // "KIVO.RecordType", else `fallbackRecordType`; none blocks nothing. A blank record type
    // throws E_INVALIDARG; failures of GetRecordTypes are thrown.
    bool IsDocAdditionBlocked(ILSPropertyMap* folderMap, const CStdStr& fallbackRecordType,
                              const CStdStr& location);
    // Loads the database information first; never for a classification.
    bool AreDocsAllowedInMainFolder() override;
    // Writes "Quellix.FromServerShortItemId" (the listed location) and, when documents are
    // blocked (the listed "KIVO.RecordType" as the fallback), "Quellix.NoDocsAllowed". A failed
    // write is an error line and its HRESULT thrown bare; else the last write's result.
    HRESULT SetFilterSubFolderProperties(USHORT index, ILSPropertyMap* subFolderMap) override;

    // ==== Add folder (com/KIVOHPRMSyncFilterImplAddFolder.cpp: it shows the COM dialog) ====
public:
    HRESULT raw_AddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap,
                          BSTR* folderName, BSTR* folderProperties) override;
    HRESULT raw_CanAddFolder(ILSPropertyMap* repositoryMap, ILSPropertyMap* parentMap,
                             VARIANT_BOOL* canAdd) override;

protected:
    // The container record types of the catalogue that a new folder under `parentMap` may
    // have, in catalogue order: all of them when the parent has no "KIVO.RecordType", else
    // those allowed at the parent type's container level (0 for a type not among them).
    RecordTypeEntries GetRecordTypesForNewFolder(ILSPropertyMap* repositoryMap,
                                                 ILSPropertyMap* parentMap);

    // ==== Field set (com/KIVOHPRMSyncFilterImplFieldSet.cpp: it makes the COM object) ====
protected:
    HRESULT GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out) override;

    // ==== Members, in declaration order ====
    // A listed sub-folder or item is one the current GetContents lists; its index is that of
    // the base's sub-folder and item lists, which the listing fills in step with these.
protected:
    std::vector<CStdStr> _subFolderUrls;        // browser URL of each listed sub-folder
    std::vector<CStdStr> _itemUrls;             // browser URL of each listed item
    std::vector<LONG> _itemRevisions;           // revision number of each listed item
    std::vector<CStdStr> _itemServerRevisions;  // "KIVO.ServerRevision" of each listed item
    std::vector<CStdStr> _itemServerCreated;    // "KIVO.ServerCreated" of each listed item
    std::vector<CStdStr> _itemServerCreators;   // "KIVO.ServerCreator" of each listed item
    CStdStr _serviceUrl;                        // ServiceAPI base URL, never ending in "/"
    // Target of the folder being listed; once listing, without "classification=": a record
    // uri, "RecordFavorites", a classification uri, "top" or the classification favourites.
    CStdStr _folderUri;
    IUnknownPtr _extensionsCalls;  // kept and handed back, never called
    // Container record uri to the uri of the record new records are filed in; never cleared.
    std::map<LONGLONG, LONGLONG> _lastPartRecordUris;
    CStdStr _folderQuery;                   // record-search query of the folder being listed
    std::vector<CStdStr> _batchedIds;       // sorted record uris of the stored id batches
    std::vector<CStdStr> _contentRemovals;  // sorted uris removed since the last full listing
    bool _listingCallOpen = false;          // a listing call started and did not end well
    // The state of one listing call, which starts afresh with each (ResetListing).
    struct ListingState {
        bool isClassificationFolder = false;        // the folder being listed is a classification
        std::map<CStdStr, CStdStr> childPermMasks;  // permission mask by listed child uri
        CStdStr continuationStart;              // the listing's ChangeToken; empty when complete
        bool batchMode = false;                 // the listing stores its record ids as batches
        bool batchesLoaded = false;             // the stored id batches are in _batchedIds
        std::vector<CStdStr> folderCommandIds;  // enabled command ids of the folder's record
        bool folderCommandIdsFetched = false;   // folderCommandIds is filled for this listing
        // Incremental-listing state: last document id and date of the last complete listing,
        // and of the running one.
        CStdStr incrLastFullDocId;
        CStdStr incrLastFullDate;
        CStdStr incrDocId;
        CStdStr incrDate;
        bool isFullListing = true;        // the current listing is a full one
        DATE fullListingCompletedAt = 0;  // when the current full listing completed; 0 until then
        bool contentRemovalsFetched = false;  // _contentRemovals is filled for this listing
        bool containerGone = false;  // the removals' reply had no result: no such container
        // "<kind> <uri>" of the children the listing call passed over: text that cannot be
        // converted
        std::vector<CStdStr> unconvertibleChildren;
        // Record search of the folder listed, without an incremental bound; empty when the
        // listing searched no records.
        CStdStr listingQuery;
        bool deletionQuestionFailed = false;  // a deletion question of this listing had no answer
        // A lower bound of the service's clock by the "Date" of the listing's latest page, less
        // a margin for the skew between the service's machines, as a DateOrderKey
        // ("KIVO.ServiceClock"); empty when none told it.
        CStdStr serviceClock;
        bool withContainer = false;  // the search asks for each record's container
        bool ofRevisions = false;    // the items listed are revisions, read as such
    };
    ListingState _listing;
};
