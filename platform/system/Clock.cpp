/*
 * Keeps the installed clock in an atomic pointer and sends the tick count, system time and Sleep
 * through it, or through the system clock while none is installed.
 */
#include "platform/system/Clock.h"

#include <atomic>

#include "platform/system/SystemClock.h"

namespace platform {
namespace {

std::atomic<Clock*> installed{nullptr};

}  // namespace

Clock& CurrentClock() {
    Clock* clock = installed.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : SystemClock::Instance();
}

Clock* SetClock(Clock* clock) {
    return installed.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace platform

ULONGLONG GetTickCount64() {
    return platform::CurrentClock().TickCount();
}

void GetSystemTimeAsFileTime(FILETIME* time) {
    // A null pointer is ignored: nothing is written and no last error is set.
    if (time != nullptr) {
        *time = platform::CurrentClock().SystemTime();
    }
}

void Sleep(DWORD milliseconds) {
    platform::CurrentClock().Sleep(milliseconds);
}
