#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::CopyFileRemote(const CStdStr& /*localPath*/,
                                               const CStdStr& /*name*/, ILSPropertyMap* /*item*/,
                                               bool /*existsOnServer*/, CStdStr& /*identity*/) {
    return E_NOTIMPL;
}
