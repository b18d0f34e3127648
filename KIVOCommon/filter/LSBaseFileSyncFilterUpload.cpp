// Upload: a new or changed local document goes to the server unless its name is taken
// (DUPLICATE), it is gone from the server (ERROR) or the server copy changed since the last
// download (CONFLICT); after the upload the document's identity is written back to the item.
// Also the name cleaner and the reader of an item's remote identity.

#include <optional>
#include <string_view>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "platform/com/ComError.h"
#include "platform/text/OleDate.h"
#include "platform/text/TimeZone.h"

using LSPropertyHelpers::tryGetStrProp;
using LSPropertyHelpers::trySetStrProp;

namespace {

constexpr const char* kAddFileSite = "LSBaseFileSyncFilter::AddFile";

// String resources of this file.
constexpr UINT kNamePrefixId = 4005;         // before a name that is empty or begins with "."
constexpr UINT kGoneFromServerId = 4006;     // an updated document is no longer on the server
constexpr UINT kLocalChangeLabelId = 4007;   // before the local date of a conflict
constexpr UINT kServerChangeLabelId = 4008;  // before the server date of a conflict

// The date that stands for "no server date" on an uploaded item.
constexpr DATE kNoDate = -1.0;

bool IsNotAllowedInName(char16_t unit) {
    static constexpr std::u16string_view notAllowed = u"\"*/:<>?\\|";
    return unit < u' ' || notAllowed.find(unit) != std::u16string_view::npos;
}

// `utc` in local time as a short date and time; false when it does not convert.
bool LocalDateText(const SYSTEMTIME& utc, CStdStr& text) {
    SYSTEMTIME local{};
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
        return false;
    }
    text = FormatDateTimeShort(local);
    return true;
}

// The local modification date of the item for the conflict text, or "Unknown".
CStdStr LocalChangeDate(ILSPropertyMap* item) {
    DATE date = 0;
    SYSTEMTIME utc{};
    CStdStr text = u"Unknown";
    if ((SUCCEEDED(item->get_ItemDate(NamedProperties::TagLastModificationTime, &date)) ||
         SUCCEEDED(item->get_ItemDate(NamedProperties::TagMessageDeliveryTime, &date))) &&
        VariantTimeToSystemTime(date, &utc)) {
        LocalDateText(utc, text);
    }
    return text;
}

// The item's stored server date; none when it has none.
std::optional<DATE> StoredServerDate(ILSPropertyMap* item) {
    DATE date = 0;
    if (FAILED(item->get_ItemDate(NamedProperties::RemoteFileLastModified, &date))) {
        return std::nullopt;
    }
    return date;
}

// The dates of an uploaded item (`urgent`: "KIVO.UrgentUpload"; `interim`: HasInterimVersion;
// `dated`: the upload stored the server's date of the revision it made). An urgent or interim
// document that is not a message file gets its stored server date as delivery time. The stored
// server date becomes -1 (none) for a new document that is not urgent and, unless
// "KIVO.RemoveLocalDateOnUpload" is 0, for any upload that is neither urgent, interim nor
// dated. A dated update keeps the date: the item is in step with its revision, which the next
// pass then does not download again.
void WriteUploadDates(bool isNew, const CStdStr& name, bool urgent, bool interim, bool dated,
                      ILSPropertyMap* item) {
    if (!IsMessageFileExtension(name) && (interim || urgent)) {
        DATE stored = 0;
        if (SUCCEEDED(item->get_ItemDate(NamedProperties::RemoteFileLastModified, &stored)) &&
            stored != 0.0) {
            item->put_ItemDate(NamedProperties::TagMessageDeliveryTime, stored);
        }
    }
    if (isNew && !urgent) {
        item->put_ItemDate(NamedProperties::RemoteFileLastModified, kNoDate);
    }
    if (LSSetting::GetInstance().GetUserDword(u"KIVO.RemoveLocalDateOnUpload", 1) != 0 &&
        !interim && !urgent && !dated) {
        item->put_ItemDate(NamedProperties::RemoteFileLastModified, kNoDate);
    }
}

// Marks the item's sync issue as an error with `message`.
void MarkError(ILSPropertyMap* item, const CStdStr& message) {
    item->put_ItemStr(NamedProperties::QuellixSyncIssueType, NamedProperties::SyncIssueError);
    item->put_ItemStr(NamedProperties::QuellixSyncIssueMessage, _bstr_t(message.c_str()));
}

// The text after the last character of `separators` in `identity`; empty when there is none
// or nothing follows it.
CStdStr LastSegment(const CStdStr& identity, const CStdStr& separators) {
    if (identity.empty() || separators.empty()) {
        return CStdStr();
    }
    const auto at = identity.find_last_of(separators);
    if (at == CStdStr::npos || at + 1 == identity.size()) {
        return CStdStr();
    }
    return CStdStr(identity.substr(at + 1));
}

}  // namespace

// ---- Host methods ----

HRESULT LSBaseFileSyncFilter::raw_AddNewDocument(BSTR localPath, BSTR name, LONG /*unused*/,
                                                 ILSPropertyMap* item) {
    return GuardedCall("LSBaseFileSyncFilter::raw_AddNewDocument", __FILE__, __LINE__, [&] {
        if (item == nullptr) {
            return E_POINTER;
        }
        return UploadDocument(true, BstrToStdStr(localPath), BstrToStdStr(name), item);
    });
}

HRESULT LSBaseFileSyncFilter::raw_UpdateDocument(BSTR localPath, BSTR name, LONG /*unused*/,
                                                 ILSPropertyMap* item) {
    return GuardedCall("LSBaseFileSyncFilter::raw_UpdateDocument", __FILE__, __LINE__, [&] {
        if (item == nullptr) {
            return E_POINTER;
        }
        const HRESULT hr = UploadDocument(false, BstrToStdStr(localPath), BstrToStdStr(name), item);
        if (FAILED(hr)) {
            return hr;
        }
        LONG version = 0;
        if (FAILED(item->get_ItemNum(NamedProperties::VersionId, &version))) {
            version = 0;
        }
        item->put_ItemNum(NamedProperties::VersionId, version + 1);
        return hr;
    });
}

// ---- Upload ----

HRESULT LSBaseFileSyncFilter::UploadDocument(bool isNew, const CStdStr& localPath,
                                             const CStdStr& name, ILSPropertyMap* item) {
    // Also a failed upload makes the folder list again.
    _relistNeeded = true;
    CStdStr identity;
    const std::optional<DATE> dateBefore = StoredServerDate(item);
    const HRESULT hr = AddFile(isNew, identity, item, name, localPath);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to upload file";
        // A new document whose record was made before the failure is linked to it, so that
        // the host sends it again as a revision of that record, not as a second record.
        if (isNew && !identity.empty()) {
            WriteBackIdentity(isNew, identity, name, item);
        }
        return hr;
    }
    WriteBackIdentity(isNew, identity, name, item);
    const bool urgent =
        LSPropertyHelpers::getBoolProp(item, false, NamedProperties::KIVOUrgentUpload);
    const bool interim = HasInterimVersion(item);
    // The hook of an update that knows the server's date of its revision stores it.
    const bool dated = !isNew && StoredServerDate(item) != dateBefore;
    WriteUploadDates(isNew, name, urgent, interim, dated, item);
    return S_OK;
}

void LSBaseFileSyncFilter::WriteBackIdentity(bool isNew, const CStdStr& identity,
                                             const CStdStr& name, ILSPropertyMap* item) {
    // An update that changed only fields reports no identity: the stored one stands for it in
    // the identity writes, which are left out when there is none.
    CStdStr known = identity;
    if (known.empty()) {
        CStdStr storedName = name;
        if (FAILED(GetStoredRemoteFileId(storedName, item, known))) {
            known.clear();
        }
    }
    if (!known.empty()) {
        trySetStrProp(item, NamedProperties::UniqueId, GetStringHash(known));
    }
    item->put_ItemNum(NamedProperties::VersionId, 1);
    trySetStrProp(item, NamedProperties::DisplayName, name);
    const CStdStr fileName = LastSegment(identity, GetPathSeparator());
    trySetStrProp(item, NamedProperties::QuellixFromServerFileName,
                  fileName.empty() ? name : fileName);
    if (!known.empty()) {
        StoreRemoteFileId(known, item, isNew);
        SetupFileUrl(known, -1, item);
    }
}

HRESULT LSBaseFileSyncFilter::AddFile(bool isNew, CStdStr& identity, ILSPropertyMap* item,
                                      CStdStr name, CStdStr localPath) {
    try {
        name = MakeValidFileName(name);
        const HRESULT hr =
            isNew ? CheckNewDocument(name, item) : CheckUpdatedDocument(name, item, localPath);
        if (FAILED(hr)) {
            return hr;
        }
        return TransferDocument(isNew, identity, item, name, localPath);
    } catch (const _com_error& error) {
        const CStdStr description(error.Description());
        MarkError(item, description);
        LS_LOG_ERROR << kAddFileSite << ": Caught _com_error at interface when adding file - "
                     << LogHr(error.Error()) << ", desc=" << description
                     << " msg=" << error.ErrorMessage();
        return error.Error();
    } catch (const hresult_exception& error) {
        const CStdStr text(error.what());
        if (!text.empty()) {
            MarkError(item, text);
        }
        LS_LOG_ERROR << kAddFileSite
                     << ": Caught hresult_exception at interface when adding file - "
                     << LogHr(error.hr()) << ", desc=" << text;
        return error.hr();
    }
}

HRESULT LSBaseFileSyncFilter::CheckNewDocument(const CStdStr& name, ILSPropertyMap* item) {
    if (AllowsDuplicateNames()) {
        return S_OK;
    }
    bool exists = false;
    const HRESULT hr = ItemExistsRemote(name, &exists, true);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed determining if file exists already " << LogHr(hr);
        throw hr;
    }
    if (!exists) {
        return S_OK;
    }
    if (FAILED(trySetStrProp(item, NamedProperties::QuellixSyncIssueType,
                             CStdStr(NamedProperties::SyncIssueDuplicate)))) {
        LS_LOG_ERROR << "Failed to set property on IPropertyMap: QuellixSyncIssueType to DUPLICATE";
    }
    return E_FAIL;
}

HRESULT LSBaseFileSyncFilter::CheckUpdatedDocument(CStdStr& name, ILSPropertyMap* item,
                                                   const CStdStr& localPath) {
    CStdStr current = name;
    bool byName = true;
    HRESULT hr = S_OK;
    if (UsesRemoteFileIds()) {
        hr = GetStoredRemoteFileId(name, item, current);
        if (FAILED(hr)) {
            return hr;
        }
        byName = false;
    }
    bool exists = false;
    hr = ItemExistsRemote(current, &exists, byName);
    if (FAILED(hr)) {
        return hr;
    }
    if (!exists) {
        MarkError(item, CStdStr(kGoneFromServerId));
        // Nothing was sent: the upload is refused for good.
        item->put_ItemBool(NamedProperties::KIVOUploadRefused, static_cast<boolean>(1));
        return LS_E_GONE_FROM_SERVER;
    }
    return CheckConflict(name, item, localPath);
}

HRESULT LSBaseFileSyncFilter::CheckConflict(CStdStr& name, ILSPropertyMap* item,
                                            const CStdStr& localPath) {
    CStdStr stored;
    if (FAILED(tryGetStrProp(item, NamedProperties::QuellixFromServerETag, stored))) {
        return S_OK;
    }
    // The user's choice to overwrite the server copy stands for the downloaded hash.
    tryGetStrProp(item, NamedProperties::QuellixUserRequestedOverwriteServerETag, stored);
    if (stored.empty()) {
        return S_OK;
    }
    CStdStr remote;
    HRESULT hr = GetStoredRemoteFileId(name, item, remote);
    if (FAILED(hr)) {
        return hr;
    }
    CStdStr hash;
    CStdStr failure;
    hr = GetRemoteFileHash(remote, hash, &failure);
    if (FAILED(hr)) {
        // What the read met is why the upload did not go.
        if (!failure.empty()) {
            trySetStrProp(item, NamedProperties::QuellixSyncIssueMessage, failure);
        }
        return hr;
    }
    if (stored.Equals(hash.c_str(), true) || IsSentByThisHost(hash, item, localPath)) {
        return S_OK;
    }
    return MarkConflict(remote, hash, item);
}

bool LSBaseFileSyncFilter::IsSentByThisHost(const CStdStr& hash, ILSPropertyMap* item,
                                            const CStdStr& localPath) {
    // The bytes of an earlier upload whose answer did not come, as the host keeps them on the
    // item until an answer or a listing settles them.
    CStdStr unanswered;
    tryGetStrProp(item, NamedProperties::KIVOSentUnanswered, unanswered);
    for (const CStdStr& sent : unanswered.Split(u"\n")) {
        if (!sent.empty() && sent.Equals(hash.c_str(), true)) {
            return true;
        }
    }
    // The very bytes that go: both sides agree, nothing of another's is replaced.
    CStdStr sending;
    return SUCCEEDED(GetHashForLocalFile(localPath, sending)) && sending.Equals(hash.c_str(), true);
}

HRESULT LSBaseFileSyncFilter::MarkConflict(const CStdStr& remote, const CStdStr& hash,
                                           ILSPropertyMap* item) {
    trySetStrProp(item, NamedProperties::QuellixSyncIssueType,
                  CStdStr(NamedProperties::SyncIssueConflict));
    trySetStrProp(item, NamedProperties::QuellixRemoteChangeETag, hash);
    CStdStr text = CStdStr(kLocalChangeLabelId) + LocalChangeDate(item) + u".";
    SYSTEMTIME serverTime{};
    if (GetLastModifiedDateRemote(remote, &serverTime)) {
        CStdStr serverDate;
        LocalDateText(serverTime, serverDate);
        text += CStdStr(kServerChangeLabelId) + serverDate + u".";
    }
    const HRESULT hr = trySetStrProp(item, NamedProperties::QuellixLocalChangeInfo, text);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to set local change info at conflict:" << remote;
        return hr;
    }
    return E_FAIL;
}

HRESULT LSBaseFileSyncFilter::TransferDocument(bool isNew, CStdStr& identity, ILSPropertyMap* item,
                                               CStdStr& name, const CStdStr& localPath) {
    // Going ahead clears an earlier issue.
    trySetStrProp(item, NamedProperties::QuellixSyncIssueType, CStdStr());
    const bool contentChanged =
        LSPropertyHelpers::getBoolProp(item, false, NamedProperties::QuellixIsContentChanged);
    if (isNew || contentChanged || AlwaysUploadContent()) {
        const HRESULT hr = CopyFileRemote(localPath, name, item, !isNew, identity);
        if (FAILED(hr)) {
            return hr;
        }
        if (isNew) {
            return S_OK;
        }
    }
    CStdStr newName;
    tryGetStrProp(item, NamedProperties::KIVORenamedFilename, newName);
    if (!newName.empty()) {
        HRESULT hr = identity.empty() ? GetStoredRemoteFileId(name, item, identity) : S_OK;
        if (FAILED(hr)) {
            return hr;
        }
        hr = RenameFileRemote(identity, newName);
        if (FAILED(hr)) {
            return hr;
        }
    }
    UpdateProperties(item);
    return S_OK;
}

// ---- Names and identities ----

CStdStr LSBaseFileSyncFilter::MakeValidFileName(const CStdStr& name) {
    CStdStr result = name;
    for (char16_t& unit : result) {
        if (IsNotAllowedInName(unit)) {
            unit = u' ';
        }
    }
    result.Trim();
    if (result.empty() || result.front() == u'.') {
        result.insert(0, CStdStr(kNamePrefixId));
    }
    return result;
}

HRESULT LSBaseFileSyncFilter::GetStoredRemoteFileId(CStdStr& name, ILSPropertyMap* item,
                                                    CStdStr& identity) {
    CStdStr storedName;
    if (FAILED(tryGetStrProp(item, NamedProperties::QuellixFromServerFileName, storedName))) {
        LS_LOG_ERROR << "Error getting stored remote filename";
    }
    if (!storedName.empty()) {
        name = storedName;
    }
    identity = storedName;
    VARIANT_BOOL hasId = VARIANT_FALSE;
    if (SUCCEEDED(item->get_ItemExists(NamedProperties::QuellixFromServerFileId, &hasId)) &&
        hasId == VARIANT_TRUE) {
        const HRESULT hr = tryGetStrProp(item, NamedProperties::QuellixFromServerFileId, identity);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Error getting stored remote filename";
            return hr;
        }
        return S_OK;
    }
    const HRESULT hr = GetRemoteFileIdFromName(name, identity);
    return FAILED(hr) ? hr : S_OK;
}

bool LSBaseFileSyncFilter::HasInterimVersion(ILSPropertyMap* item) {
    return !LSPropertyHelpers::getStrProp(item, NamedProperties::KIVOInterimVersionData, CStdStr())
                .empty();
}
