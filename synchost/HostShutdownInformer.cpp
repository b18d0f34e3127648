/*
 * Signal handling and the informer share one process-wide flag. The SIGINT and SIGTERM handler or
 * RequestShutdown sets it, IsShutdownRequested reads it, and nothing clears it. Download progress
 * is forwarded to the report.
 */
#include "synchost/HostShutdownInformer.h"

#include <csignal>

namespace synchost {
namespace {

// The flag is volatile sig_atomic_t so the handler can safely write it and reads outside the
// handler see the write.
volatile std::sig_atomic_t shutdownRequested = 0;

extern "C" void OnShutdownSignal(int) {
    shutdownRequested = 1;
}

}  // namespace

void HostShutdownInformer::CatchSignals() {
    struct sigaction action {};
    action.sa_handler = &OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool HostShutdownInformer::ShutdownRequested() {
    return shutdownRequested != 0;
}

void HostShutdownInformer::RequestShutdown() {
    shutdownRequested = 1;
}

HRESULT HostShutdownInformer::get_IsShutdownRequested(VARIANT_BOOL* requested) {
    if (requested == nullptr) {
        return E_POINTER;
    }
    *requested = ShutdownRequested() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT HostShutdownInformer::raw_ReportDownloadProgress(BSTR text, LONG, LONG bytesSoFar) {
    // A null BSTR becomes empty text. The length comes from SysStringLen, and the reserved
    // argument is ignored.
    report_.Progress(text == nullptr ? std::u16string() : std::u16string(text, SysStringLen(text)),
                     bytesSoFar);
    return S_OK;
}

HRESULT HostShutdownInformer::get_IsOnTimer(VARIANT_BOOL* onTimer) {
    if (onTimer == nullptr) {
        return E_POINTER;
    }
    *onTimer = VARIANT_FALSE;
    return S_OK;
}

}  // namespace synchost
