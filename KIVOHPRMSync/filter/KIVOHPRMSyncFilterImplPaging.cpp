#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// StoreChangeToken is not built yet: it answers as the base does.

HRESULT KIVOHPRMSyncFilterImpl::StoreChangeToken(ILSPropertyMap* folderMap) {
    return LSBaseFileSyncFilter::StoreChangeToken(folderMap);
}

bool KIVOHPRMSyncFilterImpl::HasMoreItems() {
    return !_continuationStart.empty();
}
