#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::raw_AddFolder(ILSPropertyMap* /*repositoryMap*/,
                                              ILSPropertyMap* /*parentMap*/, BSTR* /*folderName*/,
                                              BSTR* /*folderProperties*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CanAddFolder(ILSPropertyMap* /*repositoryMap*/,
                                                 ILSPropertyMap* /*parentMap*/,
                                                 VARIANT_BOOL* /*canAdd*/) {
    return E_NOTIMPL;
}
