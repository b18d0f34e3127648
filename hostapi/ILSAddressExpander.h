#pragma once
// ILSAddressExpander: optional interface of an item map that expands the address list of one
// of its address properties. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Property tags are ULONG, as MAPI's are.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSAddressExpander;
LS_DECLARE_INTERFACE_ID(ILSAddressExpander, "{0199BE6F-ABF5-4E5E-8052-1B08AB71AE53}");

class ILSAddressExpander : public IUnknown {
public:
    virtual HRESULT raw_ExpandAddresses(ULONG tag, VARIANT_BOOL distinct, BSTR* addresses) = 0;

    _bstr_t ExpandAddresses(ULONG tag, VARIANT_BOOL distinct) {
        return platform::CallRaw(this, &ILSAddressExpander::raw_ExpandAddresses, tag, distinct);
    }

protected:
    ~ILSAddressExpander() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSAddressExpander);
