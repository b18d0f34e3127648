#pragma once
// The process's clock: the millisecond tick count, the UTC system time and sleeping, all
// through one replaceable object, so that tests can run waits on virtual time.
//
// GetTickCount64, GetSystemTimeAsFileTime and Sleep go to the current clock, which is the
// system clock (platform/SystemClock.h) until SetClock installs another.

#include <condition_variable>
#include <mutex>

#include "platform/text/SystemTime.h"

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG TickCount() = 0;
    // The current UTC time.
    virtual FILETIME SystemTime() = 0;
    virtual void Sleep(DWORD milliseconds) = 0;
    // Waits on `condition` (with `lock` held) until notified or `milliseconds` have passed on
    // this clock; may return early, so callers check their condition and the time again.
    virtual void WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                         DWORD milliseconds) = 0;
};

Clock& CurrentClock();
// Makes `clock` (not owned; null for the system clock) the current clock and returns the one
// it replaces (null when that was the system clock).
Clock* SetClock(Clock* clock);

}  // namespace platform

ULONGLONG GetTickCount64();
void GetSystemTimeAsFileTime(FILETIME* time);
void Sleep(DWORD milliseconds);
