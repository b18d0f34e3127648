#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::raw_GetSourceForCopyOrMoveMessageIfAllowed(
    VARIANT_BOOL /*isMove*/, ILSPropertyMap* /*sourceFolderMap*/,
    ILSPropertyMap* /*destinationFolderMap*/, LONG /*unused1*/, LONG /*unused2*/,
    ILSPropertyMap* /*item*/, BSTR /*text*/, BSTR* /*source*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_DoMessageMove(ILSPropertyMap* /*item*/,
                                                  ILSPropertyMap* /*destinationFolderMap*/,
                                                  BSTR /*sourceForAction*/, LONG /*unused*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetMoveDisplayText(LONG /*unused1*/, LONG /*unused2*/,
                                                       BSTR* /*text*/) {
    return E_NOTIMPL;
}
