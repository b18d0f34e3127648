#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

bool KIVOHPRMSyncFilterImpl::AreDocsAllowedInMainFolder() {
    return LSBaseFileSyncFilter::AreDocsAllowedInMainFolder();
}

HRESULT KIVOHPRMSyncFilterImpl::SetFilterSubFolderProperties(USHORT /*index*/,
                                                             ILSPropertyMap* /*subFolderMap*/) {
    return E_NOTIMPL;
}
