/*
 * Refreshes one synced item from the server. It runs a content query for a single record by its
 * uri and copies the reply into the item's property map: the web URL, the permission mask, the
 * last-modified date, the checkout user, the extension, the form region class and the record's own
 * properties. The same values then feed the item's MAPI properties.
 */
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordProperties.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

// Returns S_OK without touching `item` when the search yields no single record. A failed service
// call is thrown as its HRESULT. A stored file id that cannot be read gives E_FAIL, after the
// other properties are already written.
HRESULT KIVOHPRMSyncFilterImpl::RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                                       ILSPropertyMap* item) {
    // The id goes into the search query: only a plain decimal may.
    ParseRecordUri(remoteFileId);
    // Always the record endpoint with the record's own command ids, whatever the settings.
    const CStdStr url =
        BuildContentQueryUrl(_serviceUrl, FormatString(u"uri%%3D%s", remoteFileId), true);
    Json::Value reply;
    Json::Reader reader;
    const HRESULT hr = CallServiceApi(url, reply, reader, _shutdownInformer);
    if (FAILED(hr)) {
        throw hr;
    }
    const Json::Value* found = SingleResult(reply);
    if (found == nullptr) {
        return S_OK;
    }
    const Json::Value& record = *found;
    const LONGLONG uri = GetJsonInt(record, "Uri", 0);
    const CStdStr extension = GetRecordExtension(record);
    const CStdStr fileName = GetRecordFileName(record);
    const CStdStr webUrl = GetPropertyValueText(record, "Url");
    // A record with no RecordRecordType uri gives -1, which is still passed to
    // GetDocumentMessageClass.
    const LONGLONG recordType = GetJsonInt(JsonMember(record, "RecordRecordType"), "Uri", -1);

    LSPropertyHelpers::setStrProp(item, NamedProperties::QuellixFromServerFileUrl, webUrl);
    // The record was asked for its own command ids: none means none, never the folder's.
    const PermissionKind kind =
        IsMessageFileExtension(fileName) ? PermissionKind::Email : PermissionKind::Document;
    const CStdStr mask = GeneratePermMaskForItem(record, kind, uri, false);
    LSPropertyHelpers::setStrProp(item, NamedProperties::OwsPermMask, mask);
    const DATE updated = GetDateLastUpdated(record);
    // A failed date write is only logged, and the remaining properties are still set.
    if (FAILED(item->put_ItemDate(NamedProperties::RemoteFileLastModified, updated))) {
        LS_LOG_ERROR << "Failed to set property on property map";
    }
    const CStdStr checkoutUser = GetCheckedOutToName(record);
    LSPropertyHelpers::setStrProp(item, NamedProperties::OwsCheckoutUser, checkoutUser);
    LSPropertyHelpers::trySetStrProp(item, NamedProperties::Extension, extension);
    CStdStr formClass = GetDocumentMessageClass(recordType, extension);
    if (!formClass.empty()) {
        FixMessageClassForMsgFile(extension, item, formClass);
        LSPropertyHelpers::trySetStrProp(item, NamedProperties::QuellixFormRegionClass, formClass);
        LS_LOG_DIAG << "Synced item has form region class" << formClass;
    }
    // Each record property becomes a string property of the same name, and the same collection is
    // handed to SetMapiProperties below.
    PropertyValues properties;
    SetPropsFromRecordJson(record, properties);
    for (const auto& [name, value] : properties) {
        LSPropertyHelpers::setStrProp(item, _bstr_t(name.c_str()), value);
    }

    // Read after all the writes above, so an E_FAIL here leaves them in place.
    CStdStr storedId;
    if (FAILED(LSPropertyHelpers::tryGetStrProp(item, NamedProperties::QuellixFromServerFileId,
                                                storedId))) {
        LS_LOG_ERROR << "Error getting stored remote file id";
        return E_FAIL;
    }
    // The sender shown is the user who has the record checked out, if anyone.
    SetMapiProperties(item, updated, CStdStr(), storedId, fileName, webUrl, checkoutUser, CStdStr(),
                      mask, &properties, false);
    return S_OK;
}
