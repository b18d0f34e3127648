#pragma once
// The type information of one dual interface of a registered type library, loaded on first
// use and kept from then on. While the library is not registered (or lacks the interface)
// every call fails and the next one tries again.

#include <mutex>

#include "platform/WinTypes.h"
#include "platform/com/ITypeInfo.h"

namespace platform {

class TypeInfoHolder {
public:
    TypeInfoHolder(REFGUID libid, WORD major, WORD minor, REFIID iid);

    // The type information with one reference for the caller. E_POINTER for a null `info`;
    // DISP_E_BADINDEX for an index other than 0; TYPE_E_LIBNOTREGISTERED,
    // TYPE_E_CANTLOADLIBRARY or TYPE_E_ELEMENTNOTFOUND when it cannot be loaded.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info);
    // IDispatch::GetIDsOfNames through the type information; DISP_E_UNKNOWNINTERFACE for a
    // `reserved` other than IID_NULL; the load failures of GetTypeInfo.
    HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, DISPID* ids);

private:
    HRESULT Load(ITypeInfoPtr& info);

    GUID libid_;
    WORD major_;
    WORD minor_;
    IID iid_;
    std::mutex lock_;
    ITypeInfoPtr info_;
};

}  // namespace platform
