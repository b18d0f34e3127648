#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

bool KIVOHPRMSyncFilterImpl::ParseSyncLocation(ILSPropertyMap* folderMap) {
    return LSBaseFileSyncFilter::ParseSyncLocation(folderMap);
}

HRESULT KIVOHPRMSyncFilterImpl::GetRepositoryProperties() {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::StoreRepositoryProperties() {
    return E_NOTIMPL;
}
