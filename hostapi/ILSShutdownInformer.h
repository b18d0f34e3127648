#pragma once
// ILSShutdownInformer: the host's informer that stops a running filter, methods in slot order
// after IDispatch's.
//
// Raw methods and their throwing wrappers as hostapi/KIVOSyncBasicsLib.h describes.
//
// The uncalled slots raw_unusedA to raw_unusedH take no arguments.

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"

class ILSShutdownInformer;
LS_DECLARE_INTERFACE_ID(ILSShutdownInformer, "{5332EC7A-FD1F-4BD4-9B8A-D34357351F6A}");

class ILSShutdownInformer : public IDispatch {
public:
    // VARIANT_TRUE: the host closes and a waiting caller stops (E_ABORT). Preset to 0.
    virtual HRESULT get_IsShutdownRequested(VARIANT_BOOL* requested) = 0;
    virtual HRESULT raw_unusedA() = 0;
    virtual HRESULT raw_unusedB() = 0;
    virtual HRESULT raw_unusedC() = 0;
    // After each downloaded block: a label, 0 and the bytes so far.
    virtual HRESULT raw_ReportDownloadProgress(BSTR text, LONG reserved, LONG bytesSoFar) = 0;
    virtual HRESULT raw_unusedD() = 0;
    virtual HRESULT raw_unusedE() = 0;
    virtual HRESULT raw_unusedF() = 0;
    // VARIANT_TRUE: the caller runs from a timer and must not wait.
    virtual HRESULT get_IsOnTimer(VARIANT_BOOL* onTimer) = 0;
    // At each send and download attempt.
    virtual HRESULT raw_NotifyActivity() = 0;
    virtual HRESULT raw_unusedG() = 0;
    virtual HRESULT raw_unusedH() = 0;
    // Around a back-off wait.
    virtual HRESULT raw_BeginDelay(LONG milliseconds) = 0;
    virtual HRESULT raw_EndDelay() = 0;

    VARIANT_BOOL GetIsShutdownRequested() {
        return platform::CallRaw(this, &ILSShutdownInformer::get_IsShutdownRequested);
    }
    HRESULT unusedA() { return Check(raw_unusedA()); }
    HRESULT unusedB() { return Check(raw_unusedB()); }
    HRESULT unusedC() { return Check(raw_unusedC()); }
    HRESULT ReportDownloadProgress(_bstr_t text, LONG reserved, LONG bytesSoFar) {
        return Check(raw_ReportDownloadProgress(text, reserved, bytesSoFar));
    }
    HRESULT unusedD() { return Check(raw_unusedD()); }
    HRESULT unusedE() { return Check(raw_unusedE()); }
    HRESULT unusedF() { return Check(raw_unusedF()); }
    VARIANT_BOOL GetIsOnTimer() {
        return platform::CallRaw(this, &ILSShutdownInformer::get_IsOnTimer);
    }
    HRESULT NotifyActivity() { return Check(raw_NotifyActivity()); }
    HRESULT unusedG() { return Check(raw_unusedG()); }
    HRESULT unusedH() { return Check(raw_unusedH()); }
    HRESULT BeginDelay(LONG milliseconds) { return Check(raw_BeginDelay(milliseconds)); }
    HRESULT EndDelay() { return Check(raw_EndDelay()); }

protected:
    ~ILSShutdownInformer() = default;

private:
    HRESULT Check(HRESULT hr) { return platform::RaiseOnFailure(hr, this); }
};

LS_SMARTPTR_TYPEDEF(ILSShutdownInformer);
