#pragma once
// Error information objects: the description, source and interface of a failure that a COM
// object leaves for its caller, and the calling thread's slot that carries one from callee to
// caller (SetErrorInfo / GetErrorInfo).

#include "platform/com/Unknown.h"

class IErrorInfo;
LS_DECLARE_INTERFACE_ID(IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}");
class ICreateErrorInfo;
LS_DECLARE_INTERFACE_ID(ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}");
class ISupportErrorInfo;
LS_DECLARE_INTERFACE_ID(ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}");

// Read side. Each text getter answers a new BSTR for the caller, null when the text was
// never set.
class IErrorInfo : public IUnknown {
public:
    // The IID of the interface that defined the failing method.
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

// Write side of the object that CreateErrorInfo makes; the same object answers IErrorInfo.
class ICreateErrorInfo : public IUnknown {
public:
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

// Tells a caller whether the object leaves error information for failures of an interface.
class ISupportErrorInfo : public IUnknown {
public:
    // S_OK when it does, S_FALSE when it does not.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// A new, empty error information object with one reference for the caller. E_INVALIDARG for
// a null argument, E_OUTOFMEMORY.
HRESULT CreateErrorInfo(ICreateErrorInfo** created);
// Makes `info` (which may be null) the calling thread's error information, releasing the one
// held before. `reserved` must be 0 (else E_INVALIDARG).
HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller with its reference and clears
// the slot: S_OK, or S_FALSE with a null pointer when there is none. E_INVALIDARG for a null
// argument or a non-zero `reserved`.
HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
