#pragma once
// ILSFilterDispose: the host lets go of the filter. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSFilterDispose;
LS_DECLARE_INTERFACE_ID(ILSFilterDispose, "{6AAD5D7A-D152-475C-812C-AF5D48A5A2D9}");

class ILSFilterDispose : public IUnknown {
public:
    virtual HRESULT raw_Dispose() = 0;

    HRESULT Dispose() { return Check(raw_Dispose()); }

protected:
    ~ILSFilterDispose() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSFilterDispose);
