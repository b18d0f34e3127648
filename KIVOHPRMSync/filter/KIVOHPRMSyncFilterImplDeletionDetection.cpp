#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet, but for GetLastModifiedDateRemote: every function answers E_NOTIMPL.

HRESULT KIVOHPRMSyncFilterImpl::DoesItemExistRemote(const CStdStr& /*nameOrId*/, bool* /*exists*/) {
    return E_NOTIMPL;
}

bool KIVOHPRMSyncFilterImpl::GetLastModifiedDateRemote(const CStdStr& /*location*/,
                                                       SYSTEMTIME* /*date*/) {
    return false;
}

HRESULT KIVOHPRMSyncFilterImpl::IsDeletedRemote(PCWSTR /*key*/, LONG /*isFolder*/) {
    return E_NOTIMPL;
}
