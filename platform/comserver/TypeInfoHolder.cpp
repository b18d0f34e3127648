/*
 * Loads the type information lazily and shares it across threads. Both public methods go through
 * Load, which builds info_ once under the mutex from the registered library and hands it out.
 */
#include "platform/comserver/TypeInfoHolder.h"

#include "platform/comserver/TypeInfo.h"
#include "platform/comserver/TypeLibraryLoader.h"

namespace platform {

TypeInfoHolder::TypeInfoHolder(REFGUID libid, WORD major, WORD minor, REFIID iid)
    : libid_(libid), major_(major), minor_(minor), iid_(iid) {}

HRESULT TypeInfoHolder::GetTypeInfo(UINT index, ITypeInfo** info) {
    if (info == nullptr) {
        return E_POINTER;
    }
    *info = nullptr;
    // Only one type information is held, so index 0 is the only valid index.
    if (index != 0) {
        return DISP_E_BADINDEX;
    }
    ITypeInfoPtr loaded;
    const HRESULT hr = Load(loaded);
    if (SUCCEEDED(hr)) {
        *info = loaded.Detach();
    }
    return hr;
}

HRESULT TypeInfoHolder::GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, DISPID* ids) {
    if (reserved != IID_NULL) {
        return DISP_E_UNKNOWNINTERFACE;
    }
    ITypeInfoPtr loaded;
    const HRESULT hr = Load(loaded);
    // The call is made outside the lock, through loaded rather than info_.
    return FAILED(hr) ? hr : loaded->GetIDsOfNames(names, count, ids);
}

HRESULT TypeInfoHolder::Load(ITypeInfoPtr& info) {
    std::lock_guard guard(lock_);
    // A failure leaves info_ null, so the next call tries the registry again.
    if (info_ == nullptr) {
        std::shared_ptr<const TypeLibrary> library;
        const HRESULT hr = LoadRegisteredTypeLibrary(libid_, major_, minor_, library);
        if (FAILED(hr)) {
            return hr;
        }
        const DispatchInterface* dual = library->FindInterface(iid_);
        if (dual == nullptr) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        info_.Attach(TypeInfo::Create(std::move(library), *dual));
    }
    info = info_;
    return S_OK;
}

}  // namespace platform
