#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

void KIVOHPRMSyncFilterImpl::UpdateContentTypeInfo() {
    LSBaseFileSyncFilter::UpdateContentTypeInfo();
}
