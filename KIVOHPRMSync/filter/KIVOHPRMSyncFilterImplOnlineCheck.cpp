#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::raw_HasChangesOnline(ILSPropertyMap* /*repositoryMap*/,
                                                     ILSPropertyMap* /*item*/, LONG* /*changeCode*/,
                                                     ILSShutdownInformer* /*informer*/,
                                                     LONG /*unused*/) {
    return E_NOTIMPL;
}

bool KIVOHPRMSyncFilterImpl::FilterFullCheckHasNoChanges(USHORT index, ILSPropertyMap* item) {
    return LSBaseFileSyncFilter::FilterFullCheckHasNoChanges(index, item);
}
