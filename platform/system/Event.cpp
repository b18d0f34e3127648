/*
 * Implements unnamed events as kernel objects holding a flag guarded by a mutex and a condition
 * variable. The handle functions resolve a HANDLE to its Event and forward Set, Reset and Wait,
 * failing when it resolves to none.
 */
#include "platform/system/Event.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/LastError.h"

namespace platform {
namespace {

class Event final : public KernelObject {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

    void Set() {
        {
            std::lock_guard guard(lock_);
            signalled_ = true;
        }
        // Notifies after the lock is released so woken waiters need not block on it at once; all
        // waiters wake, and for an auto-reset event the first to take the lock clears the flag.
        changed_.notify_all();
    }

    void Reset() {
        std::lock_guard guard(lock_);
        signalled_ = false;
    }

    bool Wait(DWORD milliseconds) {
        std::unique_lock guard(lock_);
        const auto isSignalled = [this] { return signalled_; };
        if (milliseconds == INFINITE) {
            // The predicate carries the wait through spurious wake-ups and through a Set that came
            // before the wait began.
            changed_.wait(guard, isSignalled);
        } else if (!changed_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                      isSignalled)) {
            return false;
        }
        // Clearing the flag here, under the lock, lets one waiter through per Set for an
        // auto-reset event; a manual-reset one stays signalled.
        signalled_ = manualReset_;
        return true;
    }

private:
    const bool manualReset_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_;
};

}  // namespace
}  // namespace platform

HANDLE CreateEventW(const void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return platform::MakeHandle(
        std::make_unique<platform::Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto* object = platform::HandleObject<platform::Event>(event);
    if (object == nullptr) {
        return FALSE;
    }
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto* object = platform::HandleObject<platform::Event>(event);
    if (object == nullptr) {
        return FALSE;
    }
    object->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE event, DWORD milliseconds) {
    auto* object = platform::HandleObject<platform::Event>(event);
    if (object == nullptr) {
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
