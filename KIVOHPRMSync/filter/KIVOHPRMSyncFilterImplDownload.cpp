#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::CopyFileToLocal(const CStdStr& /*location*/,
                                                const CStdStr& /*localPath*/,
                                                ILSPropertyMap* /*item*/,
                                                const CStdStr& /*progressLabel*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::GetRemoteFileHash(const CStdStr& /*location*/, CStdStr& /*hash*/) {
    return E_NOTIMPL;
}
