#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::CreateFolderRemote(LONG /*hostValue*/,
                                                   const CStdStr& /*parentLocation*/,
                                                   const CStdStr& /*name*/,
                                                   ILSPropertyMap* /*newFolderMap*/,
                                                   CStdStr& /*newLocation*/) {
    return E_NOTIMPL;
}
