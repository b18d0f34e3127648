/*
 * Works out how long to wait before a request refused by a busy server (503 or 429) goes out
 * again, then waits that long while watching for shutdown. BusyServerWait must run inside the
 * handler that caught the LSHttpError, because every refusal to retry is a bare rethrow.
 * WaitBeforeRetry announces the delay, polls through InterruptibleDelay and ends the delay through
 * DelayEndGuard, however the wait ends.
 */
#include <algorithm>

#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LightSyncMode.h"
#include "platform/system/Clock.h"

namespace CLSBaseWS {
namespace {

// BusyServerWait gives up once attempt + 1 reaches this, so an attempt numbered 4 or more is not
// retried.
constexpr int kMaxAttempts = 5;
constexpr DWORD kFirstDefaultDelaySeconds = 30;
// The default delay doubles up to this cap: 30, 60, 120, 120 seconds.
constexpr DWORD kMaxDefaultDelaySeconds = 120;
// A server's Retry-After never holds the host's thread longer than this.
constexpr LONG kMaxRetryAfterSeconds = 600;
constexpr DWORD kPollMilliseconds = 100;

bool IsTrue(VARIANT_BOOL value) {
    return value == VARIANT_TRUE;
}

// A failed query counts as no shutdown.
bool ShutdownRequested(ILSShutdownInformer* informer) {
    VARIANT_BOOL requested = VARIANT_FALSE;
    return SUCCEEDED(informer->get_IsShutdownRequested(&requested)) && IsTrue(requested);
}

}  // namespace

DelayEndGuard::~DelayEndGuard() {
    // A failure is only logged, so this destructor does not throw while unwinding from E_ABORT.
    if (informer_ != nullptr && FAILED(informer_->raw_EndDelay())) {
        LS_LOG_ERROR << "EndDelay failed";
    }
}

// With 250 ms it sleeps at about 0, 100 and 200 ms and returns near 300 ms. With a null informer
// it is a plain sleep.
void InterruptibleDelay(ILSShutdownInformer* informer, DWORD milliseconds) {
    if (informer != nullptr && IsTrue(informer->GetIsOnTimer())) {
        LS_LOG_ERROR << "Shutdown informer is on a timer, possibly on the UI thread. Aborting";
        throw E_ABORT;
    }
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < milliseconds) {
        if (informer != nullptr && ShutdownRequested(informer)) {
            LS_LOG_ERROR << "Interrupting delay - aborting ";
            throw E_ABORT;
        }
        Sleep(kPollMilliseconds);
    }
}

DWORD FirstBusyServerDelaySeconds() {
    return LSSetting::GetInstance().GetUserDword(u"Mock.BusyServerDelaySeconds",
                                                 kFirstDefaultDelaySeconds);
}

DWORD BusyServerWait(const LSHttpError& error, int attempt, DWORD& defaultDelaySeconds,
                     BusyRetry retry) {
    if (error.status != 503 && error.status != 429) {
        throw;
    }
    // Light sync mode is switched on for every 503 and 429, even one that is then not retried.
    LSSyncHelper::EnableLightSyncMode();
    if (error.status == 503 && retry == BusyRetry::Not503) {
        LS_LOG_ERROR << "Server unavailable - the request may have been acted on: not sent again";
        throw;
    }
    if (attempt + 1 >= kMaxAttempts) {
        LS_LOG_ERROR << "Server unavailable - exceeded retries";
        throw;
    }
    DWORD seconds;
    // A Retry-After of 900 waits 600 seconds and leaves the default delay untouched. A value of
    // zero or less uses the doubling default.
    if (error.retryAfterSeconds > 0) {
        seconds = static_cast<DWORD>(std::min(error.retryAfterSeconds, kMaxRetryAfterSeconds));
    } else {
        seconds = defaultDelaySeconds;
        defaultDelaySeconds = std::min(defaultDelaySeconds * 2, kMaxDefaultDelaySeconds);
    }
    LS_LOG_ERROR << "Server unavailable - " << attempt << " delaying " << seconds;
    return seconds;
}

void WaitBeforeRetry(ILSShutdownInformer* informer, DWORD seconds) {
    const DWORD milliseconds = seconds * 1000;
    if (informer != nullptr) {
        informer->BeginDelay(static_cast<LONG>(milliseconds));
    }
    // Built after BeginDelay so that EndDelay also runs when the wait throws E_ABORT.
    const DelayEndGuard endDelay(informer);
    InterruptibleDelay(informer, milliseconds);
}

}  // namespace CLSBaseWS
