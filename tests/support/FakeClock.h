#pragma once
// A virtual clock for tests: installed as the process's clock for the life of the object.
// Time moves only when a sleep or wait asks for it (or Advance), and then at once: Sleep(n)
// and a timed wait of n milliseconds return immediately with n milliseconds passed. The
// clock starts at tick 1,000,000 and at 2024-04-10T13:00:00Z.

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/system/Clock.h"

namespace testsupport {

class FakeClock final : public platform::Clock {
public:
    FakeClock();
    ~FakeClock() override;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Advance(DWORD milliseconds);
    // The durations of every Sleep so far, in order (timed waits are not listed).
    std::vector<DWORD> Sleeps() const;

    ULONGLONG TickCount() override;
    FILETIME SystemTime() override;
    void Sleep(DWORD milliseconds) override;
    void WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 DWORD milliseconds) override;

private:
    platform::Clock* previous_;
    std::atomic<ULONGLONG> elapsed_{0};
    mutable std::mutex lock_;
    std::vector<DWORD> sleeps_;
};

}  // namespace testsupport
