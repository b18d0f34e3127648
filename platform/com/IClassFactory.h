#pragma once
// IClassFactory: the class object of a COM class, which makes the class's objects.

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

class IClassFactory;
LS_DECLARE_INTERFACE_ID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");

class IClassFactory : public IUnknown {
public:
    // A new object asked for `iid`, into *object with one reference for the caller (null on
    // failure). With an outer object the new one is aggregated, and only IUnknown may be
    // asked for (else CLASS_E_NOAGGREGATION).
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    // TRUE keeps the server loaded until a matching FALSE.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

LS_SMARTPTR_TYPEDEF(IClassFactory);
