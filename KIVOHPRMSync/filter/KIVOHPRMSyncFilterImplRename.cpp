// Renames of records and updates of their edited fields: JSON posts to the record endpoint.

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOHPRMSync/filter/JsonEscape.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

constexpr const char* kUpdateSite = "KIVOHPRMSyncFilterImpl::UpdateProperties";

// A refused rename that the reply explains only in its text.
void LogRenameReply(const CStdStr& reply) {
    // Logs whenever the reply has text, even when the post succeeded; the callers return the
    // HRESULT unchanged either way.
    if (!reply.empty()) {
        LS_LOG_ERROR << "error renaming file:" << reply;
    }
}

// `"name":"value"`, both as JSON string content.
CStdStr JsonMemberText(const CStdStr& name, const CStdStr& value) {
    return u"\"" + EscapeJsonString(name) + u"\":\"" + EscapeJsonString(value) + u"\"";
}

}  // namespace

// The title sent is the new name with RemoveExtension applied, and `identity` is used as the
// record uri as given.
HRESULT KIVOHPRMSyncFilterImpl::RenameFileRemote(const CStdStr& identity, const CStdStr& newName) {
    CStdStr reply;
    const HRESULT hr =
        RenameRecord(identity, _serviceUrl, _shutdownInformer, reply, RemoveExtension(newName));
    LogRenameReply(reply);
    return hr;
}

HRESULT KIVOHPRMSyncFilterImpl::RenameFolderRemote(const CStdStr& location,
                                                   const CStdStr& displayName,
                                                   ILSPropertyMap* folderMap) {
    return RenameItemRecord(location, displayName, folderMap, _shutdownInformer);
}

// The service URL comes from the folder's repository map rather than _serviceUrl, and the record
// uri is taken from the location text.
HRESULT KIVOHPRMSyncFilterImpl::RenameItemRecord(const CStdStr& location,
                                                 const CStdStr& displayName,
                                                 ILSPropertyMap* folderMap,
                                                 ILSShutdownInformerPtr informer) {
    const CStdStr serviceUrl = GetRepositoryLocation(folderMap);
    CStdStr reply;
    const HRESULT hr = RenameRecord(GetUriFromLocation(location), serviceUrl, std::move(informer),
                                    reply, displayName);
    LogRenameReply(reply);
    return hr;
}

HRESULT KIVOHPRMSyncFilterImpl::RenameRecord(const CStdStr& uri, const CStdStr& serviceUrl,
                                             ILSShutdownInformerPtr informer, CStdStr& reply,
                                             const CStdStr& title) {
    // The uri text goes into the JSON body unescaped, so it is first checked as a record uri; the
    // parsed number itself is not used.
    ParseRecordUri(uri);
    // For example, uri 42 and title `A "b"` give {"Uri":"42","RecordTitle":"A \"b\""}.
    const CStdStr body =
        FormatString(u"{\"Uri\":\"%s\",\"RecordTitle\":\"%s\"}", uri, EscapeJsonString(title));
    return PostRecordJson(body, uri, serviceUrl, std::move(informer),
                          "Failed to rename record: ", reply);
}

// Posts only the changed fields; with none, no request is made and S_OK is returned.
HRESULT KIVOHPRMSyncFilterImpl::UpdateProperties(ILSPropertyMap* item) {
    const std::vector<ChangedFieldRecord> changed = LSPropertyHelpers::getChangedFields(item);
    if (changed.empty()) {
        LS_LOG_DIAG << kUpdateSite << " exit, no changes";
        return S_OK;
    }
    CStdStr name;
    CStdStr uri;
    const HRESULT read = GetStoredRemoteFileId(name, item, uri);
    if (FAILED(read)) {
        LS_LOG_ERROR << "Failed to get recordid for update document";
        LS_LOG_ERROR << kUpdateSite << "Unexpected return: " << LogHr(read);
        return read;
    }
    LS_LOG_DIAG << kUpdateSite << " recordId: " << uri;
    ParseRecordUri(uri);
    // Names starting with kUserFieldPrefix lose the prefix and go into a nested "Fields" object as
    // {"Value":...}; every other name becomes a top-level string member. For example,
    // RecordTitle=X and prefix+Dept=Y give
    // {"Uri":"42","RecordTitle":"X","Fields":{"Dept":{"Value":"Y"}}}.
    const CStdStr userPrefix = kUserFieldPrefix;
    CStdStr plainFields;
    std::vector<CStdStr> userFields;
    for (const ChangedFieldRecord& entry : changed) {
        const CStdStr& field = entry.fieldName;
        if (field.starts_with(userPrefix)) {
            userFields.push_back(u"\"" + EscapeJsonString(field.substr(userPrefix.size())) +
                                 u"\":{\"Value\":\"" + EscapeJsonString(entry.value) + u"\"}");
            continue;
        }
        CStdStr value = entry.value;
        if (field.Equals(u"RecordAssignee")) {
            CStdStr location;
            GetLocationForUser(value, _serviceUrl, _shutdownInformer, location);
        }
        // Each member starts with a comma because the body always opens with the Uri member.
        plainFields += u"," + JsonMemberText(field, value);
    }
    // Empty when no user field changed, so no empty Fields object is sent.
    const CStdStr fieldsPart =
        userFields.empty() ? CStdStr() : u",\"Fields\":{" + JoinStrings(userFields, u",") + u"}";
    const CStdStr body = u"{\"Uri\":\"" + uri + u"\"" + plainFields + fieldsPart + u"}";
    CStdStr reply;
    // The post's HRESULT is returned as is, and the exit is logged only on success.
    const HRESULT hr = PostRecordJson(body, uri, _serviceUrl, _shutdownInformer,
                                      "Failed to update record: ", reply);
    if (SUCCEEDED(hr)) {
        LS_LOG_DIAG << kUpdateSite << " exit";
    }
    return hr;
}
