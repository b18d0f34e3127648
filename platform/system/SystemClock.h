#pragma once
// The real clock: a monotonic tick count, the system's UTC time, real sleeps and waits.

#include "platform/system/Clock.h"

namespace platform {

class SystemClock final : public Clock {
public:
    static SystemClock& Instance();

    ULONGLONG TickCount() override;
    FILETIME SystemTime() override;
    void Sleep(DWORD milliseconds) override;
    void WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 DWORD milliseconds) override;
};

}  // namespace platform
