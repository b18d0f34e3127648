/*
 * Works out a permission mask, one of the NamedProperties masks, and a read-only flag for a
 * repository location. isItemReadOnly picks a key and a kind from the location and uses a mask
 * already cached in _listing.childPermMasks; when there is none, GetPermMaskForUri asks the
 * service for the item's enabled command ids. GeneratePermMaskForItem may then borrow ids from the
 * item itself or from its folder. It folds the ids into three flags and picks a mask by kind.
 * Settings are read once into function statics, and failed requests are thrown as an HRESULT
 * rather than returned.
 */
#include <vector>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

// "HPRMSync.UseAllowedAccessControls" (default 0): ask for the access controls instead.
bool GetUseAllowedAccessControls() {
    // Read on the first call and kept in a static for the life of the process, so later changes to
    // the setting are not seen; the other setting getters here work the same way.
    static const bool use =
        LSSetting::GetInstance().GetBool(u"HPRMSync.UseAllowedAccessControls", false);
    return use;
}

// "HPRMSync.MakeFinalizedDocReadOnly" (default 1): a finalized record is read-only.
bool GetMakeFinalizedDocReadOnly() {
    static const bool readOnly =
        LSSetting::GetInstance().GetBool(u"HPRMSync.MakeFinalizedDocReadOnly", true);
    return readOnly;
}

// The command id an access control stands for; null for one that counts for none.
const char16_t* CommandIdOfAccessControl(const CStdStr& accessControl) {
    // Only these three access controls become command ids; any other one gives null and is dropped
    // by GetEnabledCommandIds.
    static const struct {
        const char16_t* accessControl;
        const char16_t* commandId;
    } kMapped[] = {
        {u"Updatedocument", u"RecCheckOut"},
        {u"Destroyrecord", u"Remove"},
        {u"Addcontents", u"DropFile"},
    };
    for (const auto& mapped : kMapped) {
        if (accessControl.Equals(mapped.accessControl)) {
            return mapped.commandId;
        }
    }
    return nullptr;
}

// The texts of the elements of the array member `name` of `object`; none when absent.
std::vector<CStdStr> Texts(const Json::Value& object, const char* name) {
    std::vector<CStdStr> texts;
    for (const Json::Value& element : JsonMember(object, name)) {
        texts.push_back(AsWString(element));
    }
    return texts;
}

// The first element of the reply's "Results"; null when it has none.
const Json::Value* FirstResult(const Json::Value& reply) {
    const Json::Value& results = JsonMember(reply, "Results");
    // Checking isArray first means a missing or non-array "Results" gives null instead of being
    // indexed.
    return results.isArray() && !results.empty() ? &results[0] : nullptr;
}

// The parsed reply of `url`; a failed request is thrown as its HRESULT, and why it failed
// given to `failure`.
Json::Value Read(const CStdStr& url, ILSShutdownInformer* informer, CStdStr& failure) {
    Json::Value reply;
    Json::Reader reader;
    // Cleared first so that a reason left by an earlier request is not reported for this one.
    failure.clear();
    const HRESULT hr =
        KIVOHPRMSyncFilterImpl::CallServiceApi(url, reply, reader, informer, &failure);
    if (FAILED(hr)) {
        // Nothing in this file catches the thrown HRESULT, so it passes through GetPermMaskForUri
        // and isItemReadOnly to their caller.
        throw hr;
    }
    return reply;
}

// The first result of `reply`; `message` with `uri` and E_FAIL thrown when there is none.
const Json::Value& RequiredResult(const Json::Value& reply, const char* message,
                                  const CStdStr& uri) {
    const Json::Value* result = FirstResult(reply);
    if (result == nullptr) {
        LS_LOG_ERROR << message << uri;
        throw E_FAIL;
    }
    return *result;
}

// A record with a set finalization date is read-only unless the setting says otherwise.
bool IsFinalized(const Json::Value& object) {
    const Json::Value* finalized = FindJsonMember(object, "RecordDateFinalized");
    // All four conditions must hold. With the setting off, a finalized record is judged by its
    // command ids alone, and a date member whose text comes out empty counts as not finalized.
    return GetMakeFinalizedDocReadOnly() && finalized != nullptr && !finalized->isNull() &&
           !JsonDateToUtcText(*finalized, true).empty();
}

// A container is the latest part of its series unless "RecordLastPartRecord" names another.
bool IsLatestPart(const Json::Value& object, LONGLONG uri) {
    bool latest = true;
    if (const Json::Value* lastPart = FindJsonMember(object, "RecordLastPartRecord")) {
        // -1 is the default for a missing "Uri", so a last-part member without one leaves latest
        // as true. For example, uri 42 with a last part whose Uri is 57 gives false.
        const LONGLONG lastPartUri = GetJsonInt(*lastPart, "Uri", -1);
        if (lastPartUri != -1) {
            latest = lastPartUri == uri;
        }
    }
    LS_LOG_DIAG << "GeneratePermMaskForItem isContainerLatestPart: " << latest;
    return latest;
}

// The three flags the masks are built from; each stays false until CommandsOf sees a matching id.
struct Commands {
    bool canEdit = false;
    bool remove = false;
    bool dropFile = false;
};

Commands CommandsOf(const std::vector<CStdStr>& ids) {
    Commands commands;
    for (const CStdStr& id : ids) {
        // Both checkout and checkin grant edit. Unknown ids are only logged, and repeated ids
        // change nothing.
        if (id == u"RecCheckOut" || id == u"RecCheckIn") {
            commands.canEdit = true;
        } else if (id == u"Remove") {
            commands.remove = true;
        } else if (id == u"DropFile") {
            commands.dropFile = true;
        } else {
            LS_LOG_DIAG << "Unexpected enabled command: " << id;
        }
    }
    return commands;
}

// canEdit is not consulted for containers, and filing needs both DropFile and being the latest
// part. Remove with filing gives Full, Remove alone gives NoEdit, filing alone gives NoDelete, and
// neither gives ReadOnly. For example, {Remove, DropFile} on an older part gives NoEdit.
const _bstr_t& ContainerMask(const Commands& commands, bool latestPart) {
    const bool canFile = commands.dropFile && latestPart;
    if (commands.remove) {
        return canFile ? NamedProperties::PermMaskFull : NamedProperties::PermMaskNoEdit;
    }
    return canFile ? NamedProperties::PermMaskNoDelete : NamedProperties::PermMaskReadOnly;
}

// A document's or e-mail's mask; an e-mail that took its folder's ids cannot be edited.
const _bstr_t& DocumentMask(const Commands& commands, bool inheritedEmail) {
    // DropFile plays no part for documents. An inherited e-mail keeps Remove but never gets edit:
    // with Remove it gets NoEdit, without Remove it gets ReadOnly.
    if (!commands.canEdit) {
        return commands.remove ? NamedProperties::PermMaskNoEdit
                               : NamedProperties::PermMaskReadOnly;
    }
    if (commands.remove) {
        return inheritedEmail ? NamedProperties::PermMaskNoEdit : NamedProperties::PermMaskFull;
    }
    return inheritedEmail ? NamedProperties::PermMaskReadOnly : NamedProperties::PermMaskNoDelete;
}

bool EndsWith(const CStdStr& text, const std::u16string_view end) {
    // The size check comes before the subtraction, so an end longer than the text cannot make the
    // offset wrap.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool GetInheritDocPermFromFolder() {
    static const bool inherit =
        LSSetting::GetInstance().GetBool(u"HPRMSync.InheritDocPermFromFolder", false);
    return inherit;
}

// Appends to commandIds without clearing it. The setting chooses which property is asked for. In
// access-control mode, only the three mapped controls come back, already renamed to command ids.
void KIVOHPRMSyncFilterImpl::GetEnabledCommandIds(LONGLONG uri, std::vector<CStdStr>& commandIds) {
    const bool accessControls = GetUseAllowedAccessControls();
    const CStdStr uriText = RecordUriText(uri);
    const CStdStr url = FormatString(
        u"%s/Record/%s?properties=%s%s&format=json", _serviceUrl, uriText,
        accessControls ? u"AllowedAccessControls" : u"EnabledCommandIds&cid_SelectedIds=",
        accessControls ? u"" : kRecordCommandIds);
    const Json::Value reply = Read(url, _shutdownInformer, _failureReason);
    const Json::Value& record =
        RequiredResult(reply, "GetEnabledCommandIds failed for uri:", uriText);
    if (!accessControls) {
        for (CStdStr& id : Texts(record, "EnabledCommandIds")) {
            commandIds.push_back(std::move(id));
        }
        return;
    }
    for (const CStdStr& accessControl : Texts(record, "AllowedAccessControls")) {
        if (const char16_t* id = CommandIdOfAccessControl(accessControl)) {
            commandIds.emplace_back(id);
        }
    }
}

CStdStr KIVOHPRMSyncFilterImpl::GeneratePermMaskForItem(const Json::Value& object,
                                                        PermissionKind kind, LONGLONG uri,
                                                        bool mayInherit) {
    std::vector<CStdStr> ids = Texts(object, "EnabledCommandIds");
    bool inherited = false;
    // Ids are borrowed only when the object brought none, the setting is on and the current
    // listing is not a classification folder. Classifications never borrow.
    if (mayInherit && GetInheritDocPermFromFolder() && ids.empty() &&
        !_listing.isClassificationFolder) {
        if (kind == PermissionKind::Container) {
            GetEnabledCommandIds(uri, ids);
        } else if (kind != PermissionKind::Classification) {
            // While no folder ids have been fetched and there is no folder uri, a document asks
            // for its own ids instead.
            if (!_listing.folderCommandIdsFetched && _folderUri.empty()) {
                GetEnabledCommandIds(uri, ids);
            } else {
                // The folder's ids are fetched once per listing and cached in _listing, and the
                // cache is marked fetched even when it is empty. Every later document then reuses
                // the cache without a request and counts as inherited.
                if (!_listing.folderCommandIdsFetched) {
                    std::vector<CStdStr> folderIds;
                    GetEnabledCommandIds(ParseRecordUri(_folderUri), folderIds);
                    _listing.folderCommandIds = std::move(folderIds);
                    _listing.folderCommandIdsFetched = true;
                }
                ids = _listing.folderCommandIds;
                inherited = true;
            }
        }
    }
    // This check runs before the kind is looked at. A finalized item, or one still without ids
    // after any borrowing, is read-only whatever its kind.
    if (IsFinalized(object) || ids.empty()) {
        return CStdStr(NamedProperties::PermMaskReadOnly);
    }
    if (kind == PermissionKind::Classification) {
        // The classification request selects only NewRecord, so any id at all means records may be
        // added.
        return CStdStr(NamedProperties::PermMaskAddOnly);
    }
    const Commands commands = CommandsOf(ids);
    if (kind == PermissionKind::Container) {
        return CStdStr(ContainerMask(commands, IsLatestPart(object, uri)));
    }
    return CStdStr(DocumentMask(commands, inherited && kind == PermissionKind::Email));
}

CStdStr KIVOHPRMSyncFilterImpl::GetPermMaskForUri(const CStdStr& uri, PermissionKind kind) {
    const bool classification = kind == PermissionKind::Classification;
    // The classification root "top" is answered without a request.
    if (classification && uri.Equals(u"top")) {
        return CStdStr(NamedProperties::PermMaskReadOnly);
    }
    const LONGLONG number = ParseRecordUri(uri);
    const CStdStr uriText = RecordUriText(number);
    const CStdStr url = classification
                            ? FormatString(
                                  u"%s/Classification/%s?properties=Name,Uri,EnabledCommandIds"
                                  u"&cid_SelectedIds=NewRecord&format=json",
                                  _serviceUrl, uriText)
                            : FormatString(
                                  u"%s/Record/%s?properties=EnabledCommandIds&cid_SelectedIds=%s"
                                  u"&format=json",
                                  _serviceUrl, uriText, kRecordCommandIds);
    const Json::Value reply = Read(url, _shutdownInformer, _failureReason);
    const Json::Value& object =
        RequiredResult(reply, "Failed to retrieve IsRecordReadOnly for uri:", uriText);
    return GeneratePermMaskForItem(object, kind, number);
}

// Returns S_OK on every path it returns from. A cache hit makes no request, and a miss may throw
// the HRESULT of a failed request.
HRESULT KIVOHPRMSyncFilterImpl::isItemReadOnly(const CStdStr& location, bool* readOnly,
                                               CStdStr* permissionMask) {
    CStdStr key = location;
    PermissionKind kind = PermissionKind::Document;
    if (const size_t separator = location.find(kLocationSeparator); separator != CStdStr::npos) {
        key = location.substr(separator + 1);
        kind = PermissionKind::Container;
    }
    CStdStr mask;
    // A mask cached for the listing's children wins. The classification and favorites checks run
    // only on a cache miss.
    if (const auto listed = _listing.childPermMasks.find(key);
        listed != _listing.childPermMasks.end()) {
        mask = listed->second;
    } else {
        const CStdStr prefix(kClassificationPrefix);
        // The classification key is cut from the whole location, not from the key split at the
        // separator, and Classification replaces Container as the kind.
        if (const size_t found = location.find(prefix); found != CStdStr::npos) {
            key = location.substr(found + prefix.size());
            kind = PermissionKind::Classification;
        }
        // The favorites locations return early with only *readOnly set; *permissionMask is left as
        // it was.
        if (EndsWith(location, u"RecordFavorites") ||
            EndsWith(location, u"ClassificationFavorites")) {
            *readOnly = true;
            return S_OK;
        }
        mask = GetPermMaskForUri(key, kind);
    }
    *permissionMask = mask;
    *readOnly = mask.empty() || mask.Equals(NamedProperties::PermMaskReadOnly);
    return S_OK;
}
