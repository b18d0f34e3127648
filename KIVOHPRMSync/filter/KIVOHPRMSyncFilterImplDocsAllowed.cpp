/*
 * Decides whether documents may be added to a folder, and marks each listed subfolder that refuses
 * them. IsDocAdditionBlocked holds the rule. A classification location always refuses. Otherwise
 * the repository's HPRMDocInFoldersOnly flag decides whether the record type matters, and when it
 * does, any type that is not a container of usual behaviour "Folder" refuses.
 * AreDocsAllowedInMainFolder applies the rule to the folder being synced, and
 * SetFilterSubFolderProperties applies it to one subfolder by its index.
 */
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"

bool KIVOHPRMSyncFilterImpl::IsDocAdditionBlocked(ILSPropertyMap* folderMap,
                                                  const CStdStr& fallbackRecordType,
                                                  const CStdStr& location) {
    // A classification location refuses documents before the repository flag is read, so
    // classifications refuse them whatever that flag says.
    if (location.find(kClassificationPrefix) != CStdStr::npos) {
        LS_LOG_DIAG << "Block doc addition to classification";
        return true;
    }
    // The flag reads as false when absent, which lets documents into every non-classification
    // folder.
    if (!LSPropertyHelpers::getBoolProp(_repositoryMap, false,
                                        NamedProperties::HPRMDocInFoldersOnly)) {
        return false;
    }
    CStdStr recordType =
        LSPropertyHelpers::getStrProp(folderMap, NamedProperties::KIVORecordType, CStdStr());
    // The folder map's own record type wins; the caller's fallback is used only when the map has
    // none.
    if (recordType.empty()) {
        recordType = fallbackRecordType;
    }
    // With no record type at all, there is nothing to check, so the addition is allowed.
    if (recordType.empty()) {
        return false;
    }
    const LONGLONG uri = ParseRecordTypeUri(recordType);
    const RecordTypeEntries containerTypes =
        GetRecordTypes(_serviceUrl, _repositoryMap, true, _shutdownInformer);
    const RecordTypeEntry* entry = FindRecordTypeEntry(containerTypes, uri);
    // A type missing from the container record types counts as blocked, as does any type whose
    // usual behaviour is not "Folder".
    return entry == nullptr || entry->UsualBehaviour != u"Folder";
}

bool KIVOHPRMSyncFilterImpl::AreDocsAllowedInMainFolder() {
    // Loaded first so the repository map holds HPRMDocInFoldersOnly before the rule reads it.
    LoadDatabaseInfo(_repositoryMap, _serviceUrl, _shutdownInformer);
    if (_listing.isClassificationFolder) {
        return false;
    }
    // The main folder passes its repository map and URI through the same rule, with no fallback
    // type.
    return !IsDocAdditionBlocked(_repositoryMap, CStdStr(), _folderUri);
}

HRESULT KIVOHPRMSyncFilterImpl::SetFilterSubFolderProperties(USHORT index,
                                                             ILSPropertyMap* subFolderMap) {
    const CStdStr location = GetSubFolderRemoteLocation(index);
    HRESULT hr = LSPropertyHelpers::trySetStrProp(
        subFolderMap, NamedProperties::QuellixFromServerShortItemId, location);
    if (FAILED(hr)) {
        LS_LOG_ERROR << ": put_ItemStr for QuellixFromServerShortItemId failed " << LogHr(hr);
        // Failures are thrown as the bare HRESULT instead of being returned.
        throw hr;
    }
    const CStdStr listedRecordType =
        GetSubFolderProperty(index, CStdStr(NamedProperties::KIVORecordType));
    // The listed record type is the fallback for a subfolder map that has no KIVORecordType of its
    // own.
    if (IsDocAdditionBlocked(subFolderMap, listedRecordType, location)) {
        hr = subFolderMap->put_ItemBool(NamedProperties::QuellixNoDocsAllowed, 1);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to set QuellixNoDocsAllowed property on folder " << LogHr(hr);
            throw hr;
        }
    }
    // The hr of the last write made, always a success code since failures throw.
    return hr;
}
