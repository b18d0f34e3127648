#pragma once
// The web-service layer's functions: retry on a busy server and the interruptible wait.

#include <utility>

#include "KIVOCommon/LSHttpError.h"
#include "host/ILSShutdownInformer.h"
#include "platform/WinTypes.h"

namespace CLSBaseWS {

// Waits `milliseconds` in 100 ms steps without dispatching messages. Throws E_ABORT without
// waiting when the informer runs on a timer, and as soon as it asks for shutdown.
void InterruptibleDelay(ILSShutdownInformer* informer, DWORD milliseconds);

// Tells the informer that a back-off wait ended, on every way out of the wait.
class DelayEndGuard {
public:
    explicit DelayEndGuard(ILSShutdownInformer* informer) : informer_(informer) {}
    DelayEndGuard(const DelayEndGuard&) = delete;
    DelayEndGuard& operator=(const DelayEndGuard&) = delete;
    ~DelayEndGuard();

private:
    ILSShutdownInformer* informer_;
};

// Called while a failure of attempt `attempt` (from 0) is being handled: rethrows it unless
// it is a 503 or 429 that may be tried again, and otherwise returns the seconds to wait,
// updating the default delay. Enters light-sync mode for every 503 and 429.
DWORD BusyServerWait(const LSHttpError& error, int attempt, DWORD& defaultDelaySeconds);
// The wait between two attempts, announced to the informer.
void WaitBeforeRetry(ILSShutdownInformer* informer, DWORD seconds);

// Runs `operation`, trying again up to five attempts in all while it fails with HTTP 503 or
// 429; returns its result. Other failures pass unchanged.
template <class Operation>
auto RetryWhenServerUnavailable(ILSShutdownInformer* informer, Operation operation)
    -> decltype(operation()) {
    DWORD defaultDelaySeconds = 30;
    for (int attempt = 0;; ++attempt) {
        try {
            return operation();
        } catch (const LSHttpError& error) {
            WaitBeforeRetry(informer, BusyServerWait(error, attempt, defaultDelaySeconds));
        }
    }
}

}  // namespace CLSBaseWS

#include <memory>

#include "KIVOCommon/ILSHttpRequest.h"

namespace CLSBaseWS {

// A new request for the caller to own: the real one, or in a test host the recorder or the
// playback request that "Mock.ILSHttpRequest" asks for (LSComponentFactoryT).
std::unique_ptr<ILSHttpRequest> CreateHttpRequest();

}  // namespace CLSBaseWS
