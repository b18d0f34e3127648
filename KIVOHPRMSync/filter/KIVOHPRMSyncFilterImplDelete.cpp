// Deletes of records: the ServiceAPI's delete with contents, or a configured soft-delete
// endpoint for items.

#include <chrono>
#include <memory>
#include <optional>

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordPresence.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "KIVOHPRMSync/filter/ServiceError.h"

namespace {

constexpr UINT kBadSoftDeleteFormatId = 4254;

// A proof read answered later than this may tell of a revision replaced while its answer was on
// the way: it is asked again, up to kDeletionProofReads reads in all; a last one as slow is no
// proof, and the deletion waits.
constexpr auto kFreshDeletionProof = std::chrono::seconds(1);
constexpr int kDeletionProofReads = 3;

// "HPRMSync.SoftDeleteApiUrl" (default empty: every delete is a hard delete); read once.
const CStdStr& GetSoftDeleteApiUrl() {
    static const CStdStr url =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.SoftDeleteApiUrl", CStdStr());
    return url;
}

// "HPRMSync.SoftDeleteApiBodyFormat" (default empty); read once.
const CStdStr& GetSoftDeleteApiBodyFormat() {
    static const CStdStr format =
        LSSetting::GetInstance().GetUserString(u"HPRMSync.SoftDeleteApiBodyFormat", CStdStr());
    return format;
}

// The body of `format` with `uri` in its "%d" slots, read in one pass from the left: "%%"
// is a percent sign, "%d" a slot, any other "%" stays as it is. `slots` gets their number.
// The format is never handed to a printf-style formatter, whose other conversions would read
// arguments that are not there.
CStdStr FillSoftDeleteBody(const CStdStr& format, const CStdStr& uri, int& slots) {
    CStdStr body;
    slots = 0;
    for (size_t at = 0; at < format.size(); ++at) {
        const char16_t next = at + 1 < format.size() ? format[at + 1] : u'\0';
        if (format[at] == u'%' && next == u'%') {
            body += u'%';
            ++at;
        } else if (format[at] == u'%' && next == u'd') {
            body += uri;
            ++slots;
            ++at;
        } else {
            body += format[at];
        }
    }
    return body;
}

// The failure a soft-delete reply tells of: the "Error" of the first element of a reply
// array, when it is there and not null.
bool SoftDeleteError(const Json::Value& reply, CStdStr& error) {
    if (!reply.isArray() || reply.empty()) {
        return false;
    }
    const Json::Value& value = JsonMember(reply[0], "Error");
    if (value.isNull()) {
        return false;
    }
    error = value.isString() ? AsWString(value) : CompactJsonText(value);
    return true;
}

// A delete post that failed, read by who answered. The service's own error (its JSON) gives
// its message as the message (its code where it has none; the whole reply goes to the log
// only), whatever its status, and tells a refusal before it acted (a 4xx) from an error that
// may come after (a 500). Any other answer (a proxy's page, a sign-in or a busy server asked
// again, nothing) tells nothing: the failure stands as it came, the send's own failure (its
// status, the transport's error) its message.
HRESULT FailedDelete(HRESULT hr, const char* line, const CStdStr& uri,
                     const std::unique_ptr<ILSHttpRequest>& request, const CStdStr& failure,
                     CStdStr& message) {
    LS_LOG_ERROR << line << uri << " Response:" << KIVOHPRMSyncFilterImpl::GetResponseText(request);
    const std::optional<ServiceError> error = ServiceError::Of(request);
    message = !error ? failure : error->message.empty() ? error->code : error->message;
    if (error && error->IsRefusal()) {
        return LS_E_REFUSED_BY_SERVICE;
    }
    if (error && error->IsFailure()) {
        return LS_E_SERVICE_ERROR;
    }
    LS_LOG_ERROR << "The delete of " << uri << " got no answer of the service";
    return hr;
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::DeleteFileRemote(const CStdStr& identity, CStdStr& message) {
    return DeleteFileRevisionRemote(identity, CStdStr(), message);
}

HRESULT KIVOHPRMSyncFilterImpl::DeleteFileRevisionRemote(const CStdStr& identity,
                                                         const CStdStr& revision,
                                                         CStdStr& message) {
    ParseRecordUri(identity);
    // The copy of a record since filed in another folder is only a stale copy: its removal
    // here must not delete the record there. A record already gone needs no deletion. Only
    // the folder's own search tells where the record is filed.
    if (!_listed || _listing.listingQuery.empty()) {
        LS_LOG_ERROR << "Record " << identity
                     << " is not deleted: no listing of its folder tells where it is filed";
        return LS_E_NOT_CHECKED;
    }
    CStdStr found;
    switch (FreshFolderRevision(identity, found, message)) {
        case RecordPresence::Present:
            // Another user's revision since the host decided beats the deletion.
            if (!revision.empty() && found != revision) {
                LS_LOG_ERROR << "Record " << identity << " is not deleted: it is revision " << found
                             << " now, not " << revision;
                return LS_E_CHANGED_ON_SERVER;
            }
            return DeleteRecord(identity, _serviceUrl, _shutdownInformer, message, false);
        case RecordPresence::Absent:
            LS_LOG_DIAG << "Record " << identity << " is not in this folder: not deleted";
            return GoneOrFiledElsewhere(identity, message);
        default:
            LS_LOG_ERROR << "Record " << identity << " is not deleted: where it is filed is not "
                         << "known";
            return LS_E_NOT_CHECKED;
    }
}

HRESULT KIVOHPRMSyncFilterImpl::GoneOrFiledElsewhere(const CStdStr& identity, CStdStr& failure) {
    // Its own read tells which; one without an answer tells neither.
    switch (ReadRecordPresence(identity, _serviceUrl, _shutdownInformer, &failure)) {
        case RecordPresence::Absent:
            return LS_S_GONE_FROM_SERVER;
        case RecordPresence::Present:
            return LS_S_NOT_FILED_HERE;
        default:
            LS_LOG_ERROR << "Record " << identity << " is not in this folder; whether it is "
                         << "gone is not known";
            return LS_E_NOT_CHECKED;
    }
}

RecordPresence KIVOHPRMSyncFilterImpl::FreshFolderRevision(const CStdStr& identity,
                                                           CStdStr& revision, CStdStr& failure) {
    for (int read = 1;; ++read) {
        const auto asked = std::chrono::steady_clock::now();
        const RecordPresence presence = SearchFolderRevision(
            identity, _listing.listingQuery, _serviceUrl, _shutdownInformer, revision, &failure);
        if (presence != RecordPresence::Present ||
            std::chrono::steady_clock::now() - asked < kFreshDeletionProof) {
            return presence;
        }
        if (read == kDeletionProofReads) {
            LS_LOG_ERROR << "The proof read of " << identity << " answered slowly every time: "
                         << "no proof of its revision";
            return RecordPresence::Unknown;
        }
        LS_LOG_DIAG << "The proof read of " << identity << " answered slowly: read again";
    }
}

HRESULT KIVOHPRMSyncFilterImpl::DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message) {
    return DeleteItemRecord(folderMap, message, _shutdownInformer);
}

HRESULT KIVOHPRMSyncFilterImpl::DeleteItemRecord(ILSPropertyMap* folderMap, CStdStr& message,
                                                 ILSShutdownInformerPtr informer) {
    const CStdStr serviceUrl = GetRepositoryLocation(folderMap);
    const CStdStr uri = GetUriFromLocation(GetFolderLocation(folderMap));
    return DeleteRecord(uri, serviceUrl, std::move(informer), message, true);
}

HRESULT KIVOHPRMSyncFilterImpl::DeleteRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                             ILSShutdownInformerPtr informer, CStdStr& message,
                                             bool isFolder) {
    ParseRecordUri(uri);
    if (!isFolder && !GetSoftDeleteApiUrl().empty()) {
        return SoftDeleteRecord(uri, std::move(informer), message);
    }
    return HardDeleteRecord(serviceUrl, uri, std::move(informer), message);
}

HRESULT KIVOHPRMSyncFilterImpl::SoftDeleteRecord(const CStdStr& uri,
                                                 ILSShutdownInformerPtr informer,
                                                 CStdStr& message) {
    LS_LOG_DIAG << "SoftDeleteRecord";
    const CStdStr& format = GetSoftDeleteApiBodyFormat();
    int slots = 0;
    const CStdStr body = FillSoftDeleteBody(format, RecordUriText(ParseRecordUri(uri)), slots);
    if (slots != 1) {
        if (slots == 0) {
            LS_LOG_ERROR << "Invalid HPRMSync.SoftDeleteApiBodyFormat, missing %d specifier:"
                         << format;
        } else {
            LS_LOG_ERROR << "Invalid HPRMSync.SoftDeleteApiBodyFormat, too many %d specifiers, "
                            "only 1 allowed: "
                         << format;
        }
        message = CStdStr(kBadSoftDeleteFormatId);
        return E_INVALIDARG;
    }
    std::unique_ptr<ILSHttpRequest> request;
    CStdStr failure;
    const HRESULT hr =
        CallServiceApi(request, u"POST", GetSoftDeleteApiUrl(), _variant_t(body.c_str()),
                       ServiceApiContentMode::Json, std::move(informer), CStdStr(),
                       BusyRetry::AfterEvery, &failure);
    if (FAILED(hr)) {
        return FailedDelete(hr, "Failed to soft delete record: ", uri, request, failure, message);
    }
    Json::Reader reader;
    Json::Value reply;
    if (!ParseWideJson(reader, CStdStr(request->responseText()), reply)) {
        LS_LOG_ERROR << "Unexpected reponse from soft delete call";
        return E_UNEXPECTED;
    }
    CStdStr error;
    if (SoftDeleteError(reply, error)) {
        message = error;
        LS_LOG_ERROR << "Failed to soft delete record: " << uri << " errstr: " << error;
        // The endpoint's own answer that it did not delete.
        return LS_E_REFUSED_BY_SERVICE;
    }
    return S_OK;
}

HRESULT KIVOHPRMSyncFilterImpl::HardDeleteRecord(const CStdStr& serviceUrl, const CStdStr& uri,
                                                 ILSShutdownInformerPtr informer,
                                                 CStdStr& message) {
    LS_LOG_DIAG << "HardDeleteRecord";
    ParseRecordUri(uri);
    std::unique_ptr<ILSHttpRequest> request;
    CStdStr failure;
    const HRESULT hr =
        CallServiceApi(request, u"POST", FormatString(u"%s/Record/%s/Delete", serviceUrl, uri),
                       _variant_t(u"DeleteRecordDeleteContents=true"), ServiceApiContentMode::Form,
                       std::move(informer), CStdStr(), BusyRetry::AfterEvery, &failure);
    if (FAILED(hr)) {
        return FailedDelete(hr, "Failed to delete record: ", uri, request, failure, message);
    }
    return S_OK;
}
