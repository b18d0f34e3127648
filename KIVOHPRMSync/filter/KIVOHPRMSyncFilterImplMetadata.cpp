/*
 * Reads and updates record metadata on the service. GetTrimObjectJson fetches chosen properties of
 * one object and returns its single result. GetRecordACLJson and GetRecordType build on that call.
 * The UpdateRecordAssignee overloads and UpdateRecordACL post small JSON bodies through
 * PostRecordJson. Every uri is passed to ParseRecordUri before it goes into a url or a body, and a
 * failed service call surfaces as a thrown HRESULT.
 */
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "KIVOHPRMSync/filter/JsonEscape.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

constexpr const char* kNoAcl = "Unable to determine results GetRecordACLJson";

}  // namespace

Json::Value KIVOHPRMSyncFilterImpl::GetTrimObjectJson(const CStdStr& serviceUrl,
                                                      const CStdStr& objectType, const CStdStr& uri,
                                                      const CStdStr& properties,
                                                      ILSShutdownInformerPtr informer,
                                                      CStdStr* failure) {
    // The uri goes unescaped into the url path, so it passes through ParseRecordUri first.
    ParseRecordUri(uri);
    Json::Value reply;
    Json::Reader reader;
    // With objectType "Record", uri "42" and properties "AccessControlList", the request is
    // serviceUrl + "/Record/42?properties=AccessControlList&format=json".
    const HRESULT hr = CallServiceApi(FormatString(u"%s/%s/%s?properties=%s&format=json",
                                                   serviceUrl, objectType, uri, properties),
                                      reply, reader, std::move(informer), failure);
    if (FAILED(hr)) {
        // A transport or service failure is thrown as the HRESULT itself, so callers never see an
        // empty reply for it.
        throw hr;
    }
    const Json::Value* record = SingleResult(reply);
    // When SingleResult gives no record, a null Json::Value comes back; GetRecordACLJson and
    // GetRecordType treat that as "no record".
    return record != nullptr ? *record : Json::Value();
}

// Returns the record's ACL as compact JSON text, or an empty string with an error line when no ACL
// can be found.
CStdStr KIVOHPRMSyncFilterImpl::GetRecordACLJson(const CStdStr& recordUri,
                                                 const CStdStr& serviceUrl,
                                                 ILSShutdownInformerPtr informer) {
    const Json::Value record = GetTrimObjectJson(
        serviceUrl, u"Record", recordUri, u"AccessControlList,RecordClassification", informer);
    if (!record.isObject()) {
        LS_LOG_ERROR << kNoAcl;
        return CStdStr();
    }
    Json::Value acl;
    const Json::Value& classification = JsonMember(record, "RecordClassification");
    // When the record sits in a classification, its own AccessControlList is not used at all.
    if (classification.isObject()) {
        // Filed directly in a classification: the classification's default ACL applies. A
        // classification that names no uri cannot be read: no ACL.
        const CStdStr classificationUri = GetJsonWString(classification, "Uri");
        // The informer is moved only here; the first GetTrimObjectJson call received a copy, so it
        // is still usable.
        const Json::Value found =
            classificationUri.empty()
                ? Json::Value()
                : GetTrimObjectJson(serviceUrl, u"Classification", classificationUri,
                                    u"DefaultAccessControlList", std::move(informer));
        if (found.isObject()) {
            LS_LOG_DIAG << "Using acl from classification for top record";
            acl = JsonMember(found, "DefaultAccessControlList");
        }
    } else {
        acl = JsonMember(record, "AccessControlList");
    }
    // Also reached when the classification lookup returned no object, because acl is then never
    // assigned.
    if (acl.isNull()) {
        LS_LOG_ERROR << kNoAcl;
        return CStdStr();
    }
    return CompactJsonText(acl);
}

// With wantName true, returns RecordRecordType.RecordTypeName.Value. Otherwise returns
// RecordRecordType.Uri rendered as text, with an empty default.
CStdStr KIVOHPRMSyncFilterImpl::GetRecordType(const CStdStr& recordUri, const CStdStr& serviceUrl,
                                              ILSShutdownInformerPtr informer, bool wantName) {
    const Json::Value record = GetTrimObjectJson(serviceUrl, u"Record", recordUri,
                                                 u"RecordRecordType", std::move(informer));
    // Unlike GetRecordACLJson, a missing record is not an empty answer here; it throws
    // E_INVALIDARG.
    if (record.isNull()) {
        LS_LOG_ERROR << "Unable to determine results of GetRecordType query ";
        throw E_INVALIDARG;
    }
    const Json::Value& recordType = JsonMember(record, "RecordRecordType");
    return wantName ? GetJsonWString(JsonMember(recordType, "RecordTypeName"), "Value")
                    : GetJsonIntAsWString(recordType, "Uri", CStdStr());
}

void KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(const CStdStr& assignee, const CStdStr& recordUri,
                                                  const CStdStr& serviceUrl,
                                                  ILSShutdownInformerPtr informer) {
    // An empty assignee posts nothing and skips the uri check.
    if (assignee.empty()) {
        return;
    }
    ParseRecordUri(recordUri);
    // The assignee goes through EscapeJsonString, while the uri is inserted as it stands after
    // ParseRecordUri.
    PostRecordJson(FormatString(u"{\"RecordAssignee\" : \"%s\", \"Uri\" : \"%s\"}",
                                EscapeJsonString(assignee), recordUri),
                   recordUri, serviceUrl, std::move(informer),
                   "Failed to update record assignee for record: ");
}

void KIVOHPRMSyncFilterImpl::UpdateRecordAssignee(const CStdStr& assignee, const CStdStr& recordUri,
                                                  const CStdStr& serviceUrl,
                                                  ILSShutdownInformerPtr informer,
                                                  Json::Value& updated) {
    // Cleared first, so an empty assignee leaves a null value rather than a stale one from an
    // earlier call.
    updated = Json::Value();
    if (assignee.empty()) {
        return;
    }
    ParseRecordUri(recordUri);
    // This overload also asks for RecordRevisionNumber and DateLastUpdated and receives the reply
    // into updated.
    PostRecordJson(FormatString(u"{\"RecordAssignee\" : \"%s\", \"Uri\" : \"%s\"}",
                                EscapeJsonString(assignee), recordUri),
                   recordUri, serviceUrl, u"RecordRevisionNumber,DateLastUpdated",
                   std::move(informer), "Failed to update record assignee for record: ", updated);
}

void KIVOHPRMSyncFilterImpl::UpdateRecordACL(const CStdStr& aclJson, const CStdStr& recordUri,
                                             const CStdStr& serviceUrl,
                                             ILSShutdownInformerPtr informer) {
    if (aclJson.empty()) {
        return;
    }
    ParseRecordUri(recordUri);
    // aclJson is inserted without quotes as a JSON value, so it must already be JSON text, such as
    // the output of GetRecordACLJson.
    PostRecordJson(
        FormatString(u"{\"AccessControlList\" : %s, \"Uri\" : \"%s\"}", aclJson, recordUri),
        recordUri, serviceUrl, std::move(informer), "Failed to update record acl for record: ");
}
