#pragma once
// IRunnableObject: an object that distinguishes being loaded from running. OleRun asks an
// object for it and runs it; an object without it counts as running.

#include "platform/com/Unknown.h"

class IBindCtx;

class IRunnableObject;
LS_DECLARE_INTERFACE_ID(IRunnableObject, "{00000126-0000-0000-C000-000000000046}");

class IRunnableObject : public IUnknown {
public:
    virtual HRESULT GetRunningClass(LPCLSID clsid) = 0;
    virtual HRESULT Run(IBindCtx* context) = 0;
    virtual BOOL IsRunning() = 0;
    virtual HRESULT LockRunning(BOOL lock, BOOL lastUnlockCloses) = 0;
    virtual HRESULT SetContainedObject(BOOL contained) = 0;

protected:
    ~IRunnableObject() = default;
};
