#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::get_pExtensionsCalls(IUnknown** /*extensionsCalls*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::put_pExtensionsCalls(IUnknown* /*extensionsCalls*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_CreateSendLinkFiletext(ILSPropertyMap* /*repositoryMap*/,
                                                           LONG /*unused*/,
                                                           ILSPropertyMap* /*item*/, BSTR* /*text*/,
                                                           BSTR* /*fileName*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetDocumentId(ILSPropertyMap* /*item*/, BSTR* /*documentId*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetDocumentVersion(ILSPropertyMap* /*item*/,
                                                       BSTR* /*version*/) {
    return E_NOTIMPL;
}
