#pragma once
// The stand-in host's shutdown informer: SIGINT and SIGTERM ask for shutdown (the filter's
// waits then stop), download progress goes to the run's report, and the informer never runs
// from a timer.

#include "hostapi/ShutdownInformerSlots.h"
#include "platform/com/ComObject.h"
#include "synchost/HostObjects.h"
#include "synchost/SyncReport.h"

namespace synchost {

class HostShutdownInformer final : public platform::ComObject<hostapi::ShutdownInformerSlots>,
                                   private HostObjects {
public:
    // A new informer reporting to `report`, holding one reference for the caller.
    static HostShutdownInformer* Create(SyncReport& report) {
        return new HostShutdownInformer(report);
    }

    // Makes SIGINT and SIGTERM ask for shutdown instead of ending the process.
    static void CatchSignals();
    // True once a signal asked for shutdown (or RequestShutdown was called).
    static bool ShutdownRequested();
    static void RequestShutdown();

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<ILSShutdownInformer, IDispatch>(iid, object);
    }

    HRESULT get_IsShutdownRequested(VARIANT_BOOL* requested) override;
    HRESULT raw_ReportDownloadProgress(BSTR text, LONG reserved, LONG bytesSoFar) override;
    HRESULT get_IsOnTimer(VARIANT_BOOL* onTimer) override;
    HRESULT raw_NotifyActivity() override { return S_OK; }
    HRESULT raw_BeginDelay(LONG) override { return S_OK; }
    HRESULT raw_EndDelay() override { return S_OK; }

private:
    explicit HostShutdownInformer(SyncReport& report) : report_(report) {}
    ~HostShutdownInformer() override = default;

    SyncReport& report_;
};

}  // namespace synchost
