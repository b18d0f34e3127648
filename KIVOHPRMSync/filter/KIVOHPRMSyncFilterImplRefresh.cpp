#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::RetrieveIndividualItemToPathProperties(const CStdStr& remoteFileId,
                                                                       ILSPropertyMap* item) {
    return LSBaseFileSyncFilter::RetrieveIndividualItemToPathProperties(remoteFileId, item);
}
