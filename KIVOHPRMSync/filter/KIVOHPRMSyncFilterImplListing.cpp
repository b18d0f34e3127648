#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::GetContents(ILSPropertyMap* /*folderMap*/, ContentMode /*mode*/) {
    return E_NOTIMPL;
}
