/*
 * Implements Clock on the standard library's clocks: ticks come from steady_clock, wall time comes
 * from system_clock converted to FILETIME, and sleeps and waits block the thread for real.
 */
#include "platform/system/SystemClock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;

}  // namespace

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

ULONGLONG SystemClock::TickCount() {
    // steady_clock never goes back, so differences between tick counts are not disturbed when the
    // wall time is changed.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<ULONGLONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

FILETIME SystemClock::SystemTime() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const ULONGLONG ticks =
        static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() /
                               100) +
        kUnixEpochInFileTime;
    // The low 32 bits go in the first field and the high 32 bits in the second.
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void SystemClock::Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SystemClock::WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                          DWORD milliseconds) {
    // The wait can end early through a notification or a spurious wakeup; WaitForPostOrWake
    // rechecks its condition in a loop.
    condition.wait_for(lock, std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
