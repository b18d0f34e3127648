// Adding a folder: the user names the new folder and picks a record type that its parent may
// hold, in the Add Folder dialog. The host stores the chosen type on the new folder as
// "KIVO.AddFolderRecordType", which the folder's record creation reads.

#include <algorithm>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/filter/GuardedCall.h"
#include "KIVOCommon/filter/LSPropertyHelpers.h"
#include "KIVOCommon/filter/NamedProperties.h"
#include "KIVOHPRMSync/com/LSAddFolderDialog.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/RecordUri.h"
#include "platform/ui/ModalDialog.h"

namespace {

constexpr UINT IDS_NO_RECORD_TYPE_FOR_FOLDER = 4209;
constexpr UINT kNoRecordTypeBoxStyle = MB_OK | MB_ICONEXCLAMATION | MB_DEFBUTTON2;

// A record type that a folder of `parentLevel` may not hold: an inclusive rule allows levels up
// to the parent's, another rule only levels below it.
bool IsAboveParent(const RecordTypeEntry& type, LONG parentLevel) {
    return type.ContainerLevelInclusive ? type.ContainerLevel > parentLevel
                                        : type.ContainerLevel >= parentLevel;
}

}  // namespace

RecordTypeEntries KIVOHPRMSyncFilterImpl::GetRecordTypesForNewFolder(ILSPropertyMap* repositoryMap,
                                                                     ILSPropertyMap* parentMap) {
    const CStdStr parentType =
        LSPropertyHelpers::getStrProp(parentMap, NamedProperties::KIVORecordType, CStdStr());
    RecordTypeEntries types = GetRecordTypes(_serviceUrl, repositoryMap, true, _shutdownInformer);
    if (parentType.empty()) {
        return types;
    }
    const LONG parentLevel = FindRecordTypeLevel(types, ParseRecordTypeUri(parentType));
    std::erase_if(types,
                  [&](const RecordTypeEntry& type) { return IsAboveParent(type, parentLevel); });
    return types;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_AddFolder(ILSPropertyMap* repositoryMap,
                                              ILSPropertyMap* parentMap, BSTR* folderName,
                                              BSTR* folderProperties) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_AddFolder", __FILE__, __LINE__, [&] {
        if (folderName == nullptr || folderProperties == nullptr) {
            return E_POINTER;
        }
        _repositoryMap = repositoryMap;
        GetRepositoryProperties();
        const RecordTypeEntries types = GetRecordTypesForNewFolder(repositoryMap, parentMap);
        if (types.empty()) {
            LS_LOG_DIAG << "No suitable record type to add new folder with";
            MessageBoxW(GetActiveWindow(), CStdStr(IDS_NO_RECORD_TYPE_FOR_FOLDER).c_str(),
                        GetOverrideMessageStoreName().c_str(), kNoRecordTypeBoxStyle);
            return S_FALSE;
        }
        LSAddFolderDialog dialog;
        dialog._recordTypes = types;
        const INT_PTR answer = dialog.DoModal(GetActiveWindow());
        if (answer == IDCANCEL) {
            return S_FALSE;
        }
        // Only a confirmed dialog gives a name and a record type.
        if (answer != IDOK) {
            LS_LOG_ERROR << "KIVOHPRMSyncFilterImpl::raw_AddFolder: the Add Folder dialog did not "
                            "run: "
                         << answer;
            return E_FAIL;
        }
        const CStdStr uri = RecordUriText(dialog._recordTypeUri);
        LS_LOG_DIAG << "Adding HPRM folder with name: " << dialog._folderName
                    << " and strRecordTypeUri: " << uri;
        *folderName = dialog._folderName.AllocSysString();
        *folderProperties =
            FormatString(u"%s=%s", CStdStr(NamedProperties::KIVOAddFolderRecordType), uri)
                .AllocSysString();
        return S_OK;
    });
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CanAddFolder(ILSPropertyMap* repositoryMap,
                                                 ILSPropertyMap* parentMap, VARIANT_BOOL* canAdd) {
    return GuardedCall("KIVOHPRMSyncFilterImpl::raw_CanAddFolder", __FILE__, __LINE__, [&] {
        if (canAdd == nullptr) {
            return E_POINTER;
        }
        const bool any = !GetRecordTypesForNewFolder(repositoryMap, parentMap).empty();
        *canAdd = any ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}
