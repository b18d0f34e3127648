#pragma once
// ILSNamedPropertyResolver: optional interface of an item map that resolves a MAPI named
// property to the tag it has on the item. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// Named-property ids and property tags are ULONG, as MAPI's are.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSNamedPropertyResolver;
LS_DECLARE_INTERFACE_ID(ILSNamedPropertyResolver, "{72629408-3727-4E6C-971B-138C2AAEDCC3}");

class ILSNamedPropertyResolver : public IUnknown {
public:
    virtual HRESULT raw_GetNamedPropertyTag(ULONG namedPropertyId, ULONG* tag) = 0;

    ULONG GetNamedPropertyTag(ULONG namedPropertyId) {
        return platform::CallRaw(this, &ILSNamedPropertyResolver::raw_GetNamedPropertyTag,
                                 namedPropertyId);
    }

protected:
    ~ILSNamedPropertyResolver() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSNamedPropertyResolver);
