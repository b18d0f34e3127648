#pragma once
// ILSStartPointProvider: an object that supplies the start point of a sync when the host gives
// an empty one. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSStartPointProvider;
LS_DECLARE_INTERFACE_ID(ILSStartPointProvider, "{83813E65-7F95-4FB9-AB59-D53E6AE55196}");

class ILSStartPointProvider : public IUnknown {
public:
    virtual HRESULT raw_GetStartPoint(BSTR* startPoint) = 0;

    _bstr_t GetStartPoint() {
        return platform::CallRaw(this, &ILSStartPointProvider::raw_GetStartPoint);
    }

protected:
    ~ILSStartPointProvider() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSStartPointProvider);
