#pragma once
// IUnknown and IDispatch as abstract classes, with the binding of an interface to its IID.
//
// Interfaces are declared `class`, derive publicly from IUnknown or IDispatch and list their
// methods in the platform's slot order. They have no virtual destructor (the slot order stays
// that of the interface); an object is destroyed by its own Release. The destructor is
// protected, so an interface pointer cannot be deleted.
//
// Each interface names its IID once, before any code that asks for it (so before the class
// body when its inline methods use it):
//     class ILSExample;
//     LS_DECLARE_INTERFACE_ID(ILSExample, "{1CA22CB8-CB9F-42D7-B311-EE45DA17CA92}");
//     class ILSExample : public IUnknown { ... };
// `uuidof<ILSExample>()` then gives the IID (the platform's __uuidof). The macro is used at
// global namespace scope.

#include "platform/com/Bstr.h"
#include "platform/com/Guid.h"

template <class Interface>
struct InterfaceId;  // specialised by LS_DECLARE_INTERFACE_ID

#define LS_DECLARE_INTERFACE_ID(Interface, text)               \
    template <>                                                \
    struct InterfaceId<Interface> {                            \
        static constexpr IID value = ::platform::GuidOf(text); \
    }

template <class Interface>
constexpr const IID& uuidof() {
    return InterfaceId<Interface>::value;
}

class IUnknown {
public:
    // S_OK with a new reference in *object, or E_NOINTERFACE with *object null; E_POINTER when
    // object is null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

template <>
struct InterfaceId<IUnknown> {
    static constexpr IID value = IID_IUnknown;
};

using DISPID = LONG;
using MEMBERID = DISPID;

struct VARIANT;  // platform/Variant.h
using VARIANTARG = VARIANT;

// Type information of a dispatch interface (platform/com/ITypeInfo.h).
class ITypeInfo;

struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID reserved, LCID locale, WORD flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                           UINT* argumentError) = 0;

protected:
    ~IDispatch() = default;
};

template <>
struct InterfaceId<IDispatch> {
    static constexpr IID value = IID_IDispatch;
};
