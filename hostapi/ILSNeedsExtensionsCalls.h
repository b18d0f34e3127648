#pragma once
// ILSNeedsExtensionsCalls: the host hands the filter an interface pointer that the filter
// keeps and gives back, never calling it. Methods in slot order after IUnknown's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// The pointer's interface is left open by the host; it is declared IUnknown.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSNeedsExtensionsCalls;
LS_DECLARE_INTERFACE_ID(ILSNeedsExtensionsCalls, "{95CAC7BD-029B-4F87-A88D-AE814473AE78}");

class ILSNeedsExtensionsCalls : public IUnknown {
public:
    virtual HRESULT get_pExtensionsCalls(IUnknown** extensionsCalls) = 0;
    virtual HRESULT put_pExtensionsCalls(IUnknown* extensionsCalls) = 0;

    IUnknownPtr GetpExtensionsCalls() {
        return platform::CallRaw(this, &ILSNeedsExtensionsCalls::get_pExtensionsCalls);
    }
    HRESULT PutpExtensionsCalls(IUnknown* extensionsCalls) {
        return Check(put_pExtensionsCalls(extensionsCalls));
    }

protected:
    ~ILSNeedsExtensionsCalls() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSNeedsExtensionsCalls);
