#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::RenameFileRemote(const CStdStr& /*identity*/,
                                                 const CStdStr& /*newName*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::RenameFolderRemote(const CStdStr& /*location*/,
                                                   const CStdStr& /*displayName*/,
                                                   ILSPropertyMap* /*folderMap*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::UpdateProperties(ILSPropertyMap* item) {
    return LSBaseFileSyncFilter::UpdateProperties(item);
}
