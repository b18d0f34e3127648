#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::raw_Dispose() {
    return E_NOTIMPL;
}
