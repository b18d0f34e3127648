#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::DeleteFileRemote(const CStdStr& /*identity*/,
                                                 CStdStr& /*message*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::DeleteFolderRemote(ILSPropertyMap* folderMap, CStdStr& message) {
    return LSBaseFileSyncFilter::DeleteFolderRemote(folderMap, message);
}
