// Creation of a folder's container record: the multipart post, then the follow-ups that
// give the new record its parent's ACL and its assignee.

#include <unistd.h>

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/LocationText.h"
#include "KIVOHPRMSync/filter/RecordJsonPost.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

namespace {

constexpr const char* kCreateRecordSite = "KIVOHPRMSyncFilterImpl::CreateRecord";

// "HPRMSync.RecordTypeFoldersInheritACL" (default 0) is not 0; read once per process.
bool GetFoldersInheritACL() {
    static const bool on =
        LSSetting::GetInstance().GetUserDword(u"HPRMSync.RecordTypeFoldersInheritACL", 0) != 0;
    return on;
}

// The form field that files the new record in its parent, and the parent's uri.
struct ParentField {
    CStdStr name;
    CStdStr uri;
    bool isClassification = false;
};

ParentField ParentFieldOf(const CStdStr& parentUri) {
    const CStdStr prefix = kClassificationPrefix;
    const bool isClassification = parentUri.starts_with(prefix);
    const CStdStr uriText = isClassification ? CStdStr(parentUri.substr(prefix.size())) : parentUri;
    return {isClassification ? u"RecordClassification" : u"RecordContainer",
            RecordUriText(ParseRecordUri(uriText)), isClassification};
}

// The ACL the new record takes from its parent: a classification's default ACL, a record's as
// GetRecordACLJson gives it. "" after an error line when there is none; a failed read throws.
CStdStr ParentACLJson(const ParentField& parent, const CStdStr& serviceUrl,
                      const ILSShutdownInformerPtr& informer) {
    if (!parent.isClassification) {
        return KIVOHPRMSyncFilterImpl::GetRecordACLJson(parent.uri, serviceUrl, informer);
    }
    const Json::Value classification = KIVOHPRMSyncFilterImpl::GetTrimObjectJson(
        serviceUrl, u"Classification", parent.uri, u"DefaultAccessControlList", informer);
    const Json::Value& acl = JsonMember(classification, "DefaultAccessControlList");
    if (acl.isNull()) {
        LS_LOG_ERROR << "No default access control list for classification " << parent.uri;
        return CStdStr();
    }
    return CompactJsonText(acl);
}

// A refused create post: its HPRM error text thrown as hresult_exception (a folder map is
// told to wait for its parent's sync), else its bare HRESULT.
[[noreturn]] void ThrowRefusedCreate(HRESULT hr, const std::unique_ptr<ILSHttpRequest>& request,
                                     ILSPropertyMap* newFolderMap) {
    LS_LOG_ERROR << "Failed to CreateRecord, response: "
                 << KIVOHPRMSyncFilterImpl::GetResponseText(request);
    const CStdStr error = KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request);
    if (error.empty()) {
        LS_LOG_ERROR << kCreateRecordSite << "Unexpected return: " << LogHr(hr);
        throw hr;
    }
    if (LSPropertyHelpers::getBoolProp(newFolderMap, false, NamedProperties::KIVOIsFolderPropMap)) {
        newFolderMap->put_ItemNum(NamedProperties::KIVOFolderDeferCreationUntilParentSync,
                                  static_cast<LONG>(getpid()));
    }
    throw hresult_exception(hr, WideToAnsi(error).c_str());
}

// A follow-up of the creation: a failure is logged and its text shown on the new folder, whose
// record stays created.
template <class Step>
void RunFollowUp(ILSPropertyMap* newFolderMap, Step step) {
    try {
        step();
    } catch (...) {
        CStdStr text;
        HandleInterfaceException(kCreateRecordSite, __FILE__, __LINE__, &text);
        if (!text.empty()) {
            LSPropertyHelpers::trySetStrProp(newFolderMap,
                                             NamedProperties::QuellixSyncIssueFolderMessage, text);
        }
    }
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::CreateFolderRemote(LONG /*hostValue*/,
                                                   const CStdStr& parentLocation,
                                                   const CStdStr& name,
                                                   ILSPropertyMap* newFolderMap,
                                                   CStdStr& newLocation) {
    return CreateFolderRecord(parentLocation, name, newFolderMap, newLocation, _shutdownInformer);
}

HRESULT KIVOHPRMSyncFilterImpl::CreateFolderRecord(const CStdStr& parentLocation,
                                                   const CStdStr& name,
                                                   ILSPropertyMap* newFolderMap,
                                                   CStdStr& newLocation,
                                                   ILSShutdownInformerPtr informer) {
    CStdStr serviceUrl;
    CStdStr parentUri;
    bool isRecordFavorites = false;
    bool isClassificationFavorites = false;
    ParseRepositoryLocation(parentLocation, serviceUrl, parentUri, isRecordFavorites,
                            isClassificationFavorites);
    const CStdStr uri = CreateRecord(newFolderMap, name, parentUri, serviceUrl, informer);
    newLocation = MakeLocation(serviceUrl, uri);
    return S_OK;
}

CStdStr KIVOHPRMSyncFilterImpl::CreateRecord(ILSPropertyMap* newFolderMap, const CStdStr& name,
                                             const CStdStr& parentUri, const CStdStr& serviceUrl,
                                             ILSShutdownInformerPtr informer) {
    const ParentField parent = ParentFieldOf(parentUri);
    const CStdStr aclJson =
        GetFoldersInheritACL() ? ParentACLJson(parent, serviceUrl, informer) : CStdStr();
    CStdStr assignee;
    // A folder's name is its title whole: folders have no extensions.
    const FormFields fields =
        BuildRecordFormFields(newFolderMap, name, assignee, serviceUrl, informer);
    MultipartForm form;
    form.AddField(u"Continue", u"Record?q=uri:{0}");
    form.AddField(parent.name, parent.uri);
    form.AddLineBreak();
    form.AddFields(fields);
    const CStdStr boundary = form.ChooseBoundary();
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr =
        CallServiceApi(request, u"POST", serviceUrl + u"/Record",
                       _variant_t((form.Text(boundary) + MultipartForm::Tail(boundary)).c_str()),
                       ServiceApiContentMode::Multipart, informer, boundary, BusyRetry::Not503);
    if (FAILED(hr)) {
        ThrowRefusedCreate(hr, request, newFolderMap);
    }
    Json::Value record;
    if (!ReadRecordReply(*request, record)) {
        throw E_FAIL;
    }
    const CStdStr uri = RecordUriText(record["Uri"].asInt64());
    RunFollowUp(newFolderMap, [&] { UpdateRecordACL(aclJson, uri, serviceUrl, informer); });
    RunFollowUp(newFolderMap, [&] { UpdateRecordAssignee(assignee, uri, serviceUrl, informer); });
    return uri;
}
