#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

// Not built yet: every function answers E_NOTIMPL, or the base's answer, or an empty value.

HRESULT KIVOHPRMSyncFilterImpl::get_RequiresScopeParameter(VARIANT_BOOL* /*required*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetScopeParameterPrompt(BSTR* /*prompt*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_ValidateScopeParameter(BSTR /*scope*/, BSTR* /*validScope*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_RunQuery(LONG /*maxRows*/, BSTR /*scope*/, BSTR /*query*/,
                                             LONG /*unused1*/, LONG /*unused2*/, BSTR* /*rows*/) {
    return E_NOTIMPL;
}

HRESULT KIVOHPRMSyncFilterImpl::raw_GetResultLocation(BSTR /*result*/, BSTR* /*location*/) {
    return E_NOTIMPL;
}
