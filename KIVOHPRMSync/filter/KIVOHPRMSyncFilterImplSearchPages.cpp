#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

CStdStr KIVOHPRMSyncFilterImpl::GetItemRemoteLocation(unsigned /*index*/) {
    return CStdStr();
}

LONG KIVOHPRMSyncFilterImpl::GetItemRemoteVersion(unsigned /*index*/) {
    return 0;
}

CStdStr KIVOHPRMSyncFilterImpl::GetSubFolderRemoteLocation(unsigned /*index*/) {
    return CStdStr();
}

HRESULT KIVOHPRMSyncFilterImpl::GetFolderUrl(const CStdStr& /*location*/, CStdStr& /*url*/,
                                             LONG /*index*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::GetFileUrl(const CStdStr& /*location*/, CStdStr& /*url*/,
                                           LONG /*index*/) {
    return E_NOTIMPL;
}
