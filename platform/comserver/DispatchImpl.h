#pragma once
// DispatchImpl<Base, iid, libid, major, minor>: the IDispatch methods of a dual interface,
// with the type information of interface `iid` in the registered type library `libid`
// (version major.minor), loaded on first use. Base is the dual interface itself, or a class
// that derives from it (its constructors are inherited). A class that carries two dual
// interfaces takes a DispatchImpl for each and declares no IDispatch method of its own, so each
// IDispatch sub-object keeps its own.
//
// Calls by name (Invoke) are not served: they answer DISP_E_MEMBERNOTFOUND; callers bind early.

#include "platform/WinTypes.h"
#include "platform/comserver/TypeInfoHolder.h"

namespace platform {

template <class Base, GUID iid, GUID libid, WORD major = 1, WORD minor = 0>
class DispatchImpl : public Base {
public:
    using Base::Base;

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        return Holder().GetTypeInfo(index, info);
    }
    HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID,
                          DISPID* ids) override {
        return Holder().GetIDsOfNames(reserved, names, count, ids);
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    ~DispatchImpl() = default;

private:
    static TypeInfoHolder& Holder() {
        static TypeInfoHolder holder(libid, major, minor, iid);
        return holder;
    }
};

}  // namespace platform
