/*
 * Provides the repository-independent defaults of the sync filter: the small host methods, the
 * store of properties gathered per listed element, settings cached for the process and the base
 * behaviour of each hook. Host methods whose bodies can throw or call hooks run under GuardedCall,
 * so an exception becomes their HRESULT; the trivial ones return directly. Gathered properties
 * live in one map per element, kept in vectors indexed by list position; writes grow the vector
 * and reads past its end give the default.
 */
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSOutlookInfo.h"
#include "KIVOCommon/filter/NamedProperties.h"

namespace {

// A new BSTR of `text` for the host.
BSTR NewBstr(const CStdStr& text) {
    // The host receives a newly allocated BSTR and becomes responsible for freeing it.
    return text.AllocSysString();
}

// The text of `name`; false when the read fails. A null text reads as empty.
bool ReadText(ILSPropertyMap* map, const _bstr_t& name, CStdStr& text) {
    BSTR value = nullptr;
    const HRESULT hr = map->get_ItemStr(name, &value);
    // Attaching without a copy makes `held` free the BSTR on every return path, including a failed
    // read.
    const _bstr_t held(value, false);
    if (FAILED(hr)) {
        return false;
    }
    text = CStdStr(held);
    return true;
}

// Sets `name` in map `index` of `maps`, adding empty maps up to that index.
void SetGathered(std::vector<LSBaseFileSyncFilter::PropertyValues>& maps, unsigned index,
                 const CStdStr& name, const CStdStr& value) {
    // The cast comes before the +1 so that the largest unsigned index cannot wrap to 0. Index 3 on
    // an empty vector gives four maps, the first three empty.
    if (maps.size() <= index) {
        maps.resize(static_cast<std::size_t>(index) + 1);
    }
    maps[index][name] = value;
}

CStdStr GetGathered(const std::vector<LSBaseFileSyncFilter::PropertyValues>& maps, unsigned index,
                    const CStdStr& name, const CStdStr& defaultValue) {
    // Reads never grow the vector; an index past the end and a missing name both give
    // `defaultValue`.
    if (index >= maps.size()) {
        return defaultValue;
    }
    const auto found = maps[index].find(name);
    return found == maps[index].end() ? defaultValue : found->second;
}

}  // namespace

LSBaseFileSyncFilter::LSBaseFileSyncFilter() = default;

LSBaseFileSyncFilter::~LSBaseFileSyncFilter() = default;

void LSBaseFileSyncFilter::InitSettings(const CStdStr& /*prefix*/) {}

// ---- Small host methods ----

HRESULT LSBaseFileSyncFilter::raw_GetItemCount(USHORT* count) {
    *count = static_cast<USHORT>(_itemNames.size());
    return S_OK;
}

// The cast keeps only the low 16 bits: 70000 sub-folders report 4464.
HRESULT LSBaseFileSyncFilter::raw_GetSubFolderCount(USHORT* count) {
    *count = static_cast<USHORT>(_subFolderNames.size());
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_SyncFilterNoOp() {
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_SetCurrentProfileName(BSTR profileName) {
    return GuardedCall("LSBaseFileSyncFilter::raw_SetCurrentProfileName", __FILE__, __LINE__, [&] {
        // The name is stored before the check, so it stays set even when CheckProfileName throws
        // and GuardedCall turns the throw into the HRESULT.
        _profileName = BstrToStdStr(profileName);
        LSOutlookInfo::CheckProfileName(_profileName);
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::get_AllowsDuplicateNames(VARIANT_BOOL* allows) {
    // AllowsDuplicateNames is virtual, so this reports the concrete filter's answer.
    return GuardedCall("LSBaseFileSyncFilter::get_AllowsDuplicateNames", __FILE__, __LINE__, [&] {
        *allows = AllowsDuplicateNames() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_NotImplemented(LONG /*unused1*/, LONG /*unused2*/) {
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::get_pShutdownInformer(ILSShutdownInformer** informer) {
    return GuardedCall("LSBaseFileSyncFilter::get_pShutdownInformer", __FILE__, __LINE__, [&] {
        if (informer != nullptr) {
            // Copying the smart pointer adds a reference that Detach hands to the caller, while
            // `_shutdownInformer` keeps its own. A null `informer` is accepted, and nothing is
            // written.
            ILSShutdownInformerPtr held = _shutdownInformer;
            *informer = held.Detach();
        }
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::put_pShutdownInformer(ILSShutdownInformer* informer) {
    // Assigning to the smart pointer adds a reference to the new informer and releases the old
    // one; passing null clears it.
    _shutdownInformer = informer;
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_GetDeleteOption(VARIANT_BOOL* option) {
    if (option != nullptr) {
        *option = VARIANT_FALSE;
    }
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_DeleteUnsupported(LONG /*unused1*/, LONG /*unused2*/) {
    return E_FAIL;
}

HRESULT LSBaseFileSyncFilter::get_ServerItemCount(LONG /*unused*/, LONG* count) {
    return GuardedCall("LSBaseFileSyncFilter::get_ServerItemCount", __FILE__, __LINE__, [&] {
        // The null check is done here, so GetServerItemCount hooks can write `*count`
        // unconditionally.
        if (count == nullptr) {
            return E_INVALIDARG;
        }
        return GetServerItemCount(count);
    });
}

HRESULT LSBaseFileSyncFilter::get_ServerItem(LONG index, BSTR* item) {
    return GuardedCall("LSBaseFileSyncFilter::get_ServerItem", __FILE__, __LINE__, [&] {
        CStdStr text;
        // `*item` is written only on success; otherwise the hook's HRESULT is returned with
        // `*item` untouched.
        const HRESULT hr = GetServerItem(index, &text);
        if (SUCCEEDED(hr)) {
            *item = NewBstr(text);
        }
        return hr;
    });
}

HRESULT LSBaseFileSyncFilter::get_ServerItemKey(BSTR* key) {
    return GuardedCall("LSBaseFileSyncFilter::get_ServerItemKey", __FILE__, __LINE__, [&] {
        *key = NamedProperties::QuellixFromServerFileId.copy();
        return S_OK;
    });
}

HRESULT LSBaseFileSyncFilter::raw_SetHeaderOnly(LONG /*unused1*/, LONG /*unused2*/) {
    _headerOnly = true;
    return S_OK;
}

HRESULT LSBaseFileSyncFilter::raw_unnamedA() {
    return S_OK;
}

// ---- Gathered properties ----

CStdStr LSBaseFileSyncFilter::GetItemProperty(unsigned index, const CStdStr& name,
                                              const CStdStr& defaultValue) const {
    return GetGathered(_itemProperties, index, name, defaultValue);
}

CStdStr LSBaseFileSyncFilter::GetSubFolderProperty(unsigned index, const CStdStr& name,
                                                   const CStdStr& defaultValue) const {
    return GetGathered(_subFolderProperties, index, name, defaultValue);
}

void LSBaseFileSyncFilter::SetItemProperty(unsigned index, const CStdStr& name,
                                           const CStdStr& value) {
    SetGathered(_itemProperties, index, name, value);
}

void LSBaseFileSyncFilter::SetSubFolderProperty(unsigned index, const CStdStr& name,
                                                const CStdStr& value) {
    SetGathered(_subFolderProperties, index, name, value);
}

void LSBaseFileSyncFilter::SetMainFolderProperty(const CStdStr& name, const CStdStr& value) {
    // Writing an existing name again replaces its value, so the last write wins.
    _nameValuePairsForRootFolder[name] = value;
}

CStdStr LSBaseFileSyncFilter::GetFolderLocation(ILSPropertyMap* folderMap) {
    CStdStr location;
    // The || tries the short item id first and reads the folder location only when that read
    // fails. ReadText writes only on success, so a failed first read does not leave partial text
    // behind.
    if (folderMap != nullptr &&
        (ReadText(folderMap, NamedProperties::QuellixFromServerShortItemId, location) ||
         ReadText(folderMap, NamedProperties::QuellixFolderLocation, location))) {
        return location;
    }
    LS_LOG_ERROR << "Failed to get folder location";
    // The bare HRESULT is turned into a method result by the GuardedCall of the host method that
    // called this.
    throw HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

// ---- Cached settings ----

CStdStr LSBaseFileSyncFilter::GetEmailFileIdPropertyName() {
    // Function-local statics are initialised once, on first use, so a change to the setting takes
    // effect only in a new process.
    static const CStdStr name = LSSetting::GetInstance().GetUserString(
        u"SharePointSync.EmailFileIdProperty",
        CStdStr(NamedProperties::DefaultEmailFileIdProperty));
    return name;
}

CStdStr LSBaseFileSyncFilter::GetDocIdPropertyName() {
    static const CStdStr name = LSSetting::GetInstance().GetUserString(
        u"DocIdProperty", CStdStr(NamedProperties::DefaultDocIdProperty));
    return name;
}

CStdStr LSBaseFileSyncFilter::GetOverrideMessageStoreName() {
    static const CStdStr name =
        LSSetting::GetInstance().GetUserString(u"OverrideMessageStoreName", CStdStr(4055u));
    return name;
}

bool LSBaseFileSyncFilter::UseExternalAttachments() {
    static const bool use =
        LSSetting::GetInstance().GetUserDword(u"KIVO.ExternalAttachments", 0) != 0;
    return use;
}

// ---- Base behaviour of the hooks ----

HRESULT LSBaseFileSyncFilter::ItemExistsRemote(const CStdStr& nameOrId, bool* exists,
                                               bool /*byName*/) {
    // `byName` is dropped; a filter that needs it must override this hook.
    return DoesItemExistRemote(nameOrId, exists);
}

bool LSBaseFileSyncFilter::AlwaysUploadContent() {
    return false;
}

bool LSBaseFileSyncFilter::AllowsDuplicateNames() {
    return false;
}

bool LSBaseFileSyncFilter::UsesRemoteFileIds() {
    // By default, only a filter that allows duplicate names identifies its items by remote id,
    // since a name alone could then be ambiguous.
    return AllowsDuplicateNames();
}

bool LSBaseFileSyncFilter::AreDocsAllowedInMainFolder() {
    return true;
}

bool LSBaseFileSyncFilter::AreDocsAllowedInSubFolder() {
    return true;
}

HRESULT LSBaseFileSyncFilter::GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out) {
    // A null `out` is accepted; any other pointer is cleared, so the caller never sees a stale
    // pointer with the failure.
    if (out != nullptr) {
        *out = nullptr;
    }
    return E_INVALIDARG;
}

void LSBaseFileSyncFilter::UpdateContentTypeInfo() {}

HRESULT LSBaseFileSyncFilter::DeleteFolderRemote(ILSPropertyMap* /*folderMap*/,
                                                 CStdStr& /*message*/) {
    LS_LOG_ERROR << "DeleteFolderRemote not implemented";
    return E_NOTIMPL;
}

bool LSBaseFileSyncFilter::ParseSyncLocation(ILSPropertyMap* /*folderMap*/) {
    return false;
}

bool LSBaseFileSyncFilter::CheckoutUserDiffers(USHORT /*index*/, ILSPropertyMap* /*item*/) {
    return false;
}

bool LSBaseFileSyncFilter::SkipItemMetadata(const CStdStr& /*location*/, ILSPropertyMap* /*item*/) {
    return false;
}

CStdStr LSBaseFileSyncFilter::GetFileIdForLocation(ILSPropertyMap* /*item*/,
                                                   const CStdStr& /*location*/) {
    return CStdStr();
}

HRESULT LSBaseFileSyncFilter::RetrieveIndividualItemToPathProperties(
    const CStdStr& /*remoteFileId*/, ILSPropertyMap* /*item*/) {
    LS_LOG_DIAG << "Base function RetrieveIndividualItemToPathProperties, doesn't do anything, "
                   "need to override in each filter";
    // S_FALSE is not a failure, so callers treat the unrefreshed item as handled.
    return S_FALSE;
}

bool LSBaseFileSyncFilter::UseRemoteFileHash() {
    return false;
}

bool LSBaseFileSyncFilter::FilterFullCheckHasNoChanges(USHORT /*index*/, ILSPropertyMap* /*item*/) {
    return false;
}

bool LSBaseFileSyncFilter::CanAddFolders() {
    return true;
}

HRESULT LSBaseFileSyncFilter::StoreChangeToken(ILSPropertyMap* /*folderMap*/) {
    return S_OK;
}

CStdStr LSBaseFileSyncFilter::GetItemServerRevision(unsigned /*index*/) {
    return CStdStr();
}

CStdStr LSBaseFileSyncFilter::GetItemServerCreated(unsigned /*index*/) {
    return CStdStr();
}

CStdStr LSBaseFileSyncFilter::GetItemServerCreator(unsigned /*index*/) {
    return CStdStr();
}

CStdStr LSBaseFileSyncFilter::GetItemDisplayName(unsigned /*index*/, const CStdStr& name) {
    // The listed name serves unchanged as the display name, so the index is unused.
    return name;
}

CStdStr LSBaseFileSyncFilter::GetSubFolderDisplayName(unsigned /*index*/, const CStdStr& name) {
    return name;
}

HRESULT LSBaseFileSyncFilter::UpdateProperties(ILSPropertyMap* /*item*/) {
    return S_OK;
}

bool LSBaseFileSyncFilter::HasMoreItems() {
    return false;
}

HRESULT LSBaseFileSyncFilter::GetServerItemCount(LONG* count) {
    *count = 0;
    return E_NOTIMPL;
}

HRESULT LSBaseFileSyncFilter::GetServerItem(LONG /*index*/, CStdStr* /*item*/) {
    return E_NOTIMPL;
}

CStdStr LSBaseFileSyncFilter::GetKeyPropertyName() {
    return CStdStr(NamedProperties::QuellixFromServerFileName);
}
