#include "KIVOHPRMSync/com/CKIVOHPRMFieldSetInfo.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "platform/comserver/ObjectEntry.h"

HRESULT KIVOHPRMSyncFilterImpl::GetFieldSetInfoInternal(ILSKIVOFieldSetInfo** out) {
    // A new field set, not loaded yet: the base loads the one it caches for item fields, the
    // host the one it asks for. It keeps the module while it lives.
    if (out == nullptr) {
        return E_POINTER;
    }
    void* created = nullptr;
    const HRESULT hr = platform::CreateObject<CKIVOHPRMFieldSetInfo>(
        TheModule, nullptr, uuidof<ILSKIVOFieldSetInfo>(), &created);
    if (hr == E_NOINTERFACE) {
        *out = nullptr;
        return S_OK;
    }
    if (FAILED(hr)) {
        throw hr;
    }
    *out = static_cast<ILSKIVOFieldSetInfo*>(created);
    return S_OK;
}
