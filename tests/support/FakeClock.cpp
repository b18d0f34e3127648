/*
 * Keeps virtual time as milliseconds elapsed since construction, reported from fixed starting
 * points, and records each Sleep under a lock so that Sleeps can be read while other threads
 * sleep.
 */
#include "tests/support/FakeClock.h"

namespace testsupport {
namespace {

constexpr ULONGLONG kStartTick = 1'000'000;
// 2024-04-10T13:00:00Z in 100-nanosecond intervals since 1601.
constexpr ULONGLONG kStartTime = 133572276000000000ULL;

}  // namespace

FakeClock::FakeClock() : previous_(platform::SetClock(this)) {}

FakeClock::~FakeClock() {
    platform::SetClock(previous_);
}

void FakeClock::Advance(DWORD milliseconds) {
    elapsed_ += milliseconds;
}

std::vector<DWORD> FakeClock::Sleeps() const {
    std::lock_guard guard(lock_);
    return sleeps_;
}

ULONGLONG FakeClock::TickCount() {
    return kStartTick + elapsed_;
}

FILETIME FakeClock::SystemTime() {
    // elapsed_ counts milliseconds and FILETIME counts 100-nanosecond intervals, so each
    // millisecond adds 10,000: 5 ms after the start is kStartTime + 50,000, split into low and
    // high 32-bit halves.
    const ULONGLONG now = kStartTime + elapsed_ * 10'000;
    return FILETIME{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
}

void FakeClock::Sleep(DWORD milliseconds) {
    {
        std::lock_guard guard(lock_);
        sleeps_.push_back(milliseconds);
    }
    Advance(milliseconds);
}

void FakeClock::WaitFor(std::condition_variable&, std::unique_lock<std::mutex>&,
                        DWORD milliseconds) {
    // Returns at once as if the wait had timed out; the condition and lock are not used.
    Advance(milliseconds);
}

}  // namespace testsupport
