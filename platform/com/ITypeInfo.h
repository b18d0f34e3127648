#pragma once
// ITypeInfo: the type information of one dispatch interface, as a type library describes it.
// This platform keeps of an interface only its members' names and dispatch ids, so the
// interface offers the one lookup that dispatch needs.

#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

// The id given for a name that is not known.
constexpr DISPID DISPID_UNKNOWN = -1;

LS_DECLARE_INTERFACE_ID(ITypeInfo, "{00020401-0000-0000-C000-000000000046}");

class ITypeInfo : public IUnknown {
public:
    // The id of the member names[0] (letter case of A to Z ignored) into ids[0]; the further
    // names are its parameters, whose names are not kept: their ids are DISPID_UNKNOWN and the
    // answer DISP_E_UNKNOWNNAME. An unknown member gives DISPID_UNKNOWN for every name and
    // DISP_E_UNKNOWNNAME. E_INVALIDARG for null arrays or a count of 0.
    virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;

protected:
    ~ITypeInfo() = default;
};

LS_SMARTPTR_TYPEDEF(ITypeInfo);
