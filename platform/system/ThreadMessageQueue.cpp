/*
 * Gives each thread a message queue, created on first use and registered under a fresh id in a
 * process-wide map of weak pointers, so that other threads can post to it and the thread's end
 * removes it. Messages are kept in arrival order. A task is stored under a counter id and posted
 * as TaskMessage carrying that id, so DispatchMessageW runs each task at most once. lock_ guards
 * every queue member, and changed_ wakes a thread waiting in WaitForPostOrWake on a post or a
 * Wake.
 */
#include "platform/system/ThreadMessageQueue.h"

#include <atomic>
#include <unordered_map>

#include "platform/system/Clock.h"

namespace platform {
namespace {

struct Registry {
    std::mutex lock;
    // Weak pointers do not keep a queue alive; ForThread returns null once the queue is gone.
    std::unordered_map<DWORD, std::weak_ptr<ThreadMessageQueue>> queues;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

DWORD NewThreadId() {
    // Ids start at 1000 and rise by one for each new queue.
    static std::atomic<DWORD> next{1000};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// Holds the calling thread's queue and takes it out of the registry when the thread ends.
struct ThreadSlot {
    std::shared_ptr<ThreadMessageQueue> queue;

    ~ThreadSlot() {
        if (queue) {
            Registry& registry = TheRegistry();
            std::lock_guard guard(registry.lock);
            // This runs at thread exit, so a later PostThreadMessageW to that id fails with
            // ERROR_INVALID_THREAD_ID.
            registry.queues.erase(queue->ThreadId());
        }
    }
};

thread_local ThreadSlot slot;

}  // namespace

std::shared_ptr<ThreadMessageQueue> ThreadMessageQueue::Current() {
    if (!slot.queue) {
        // The queue is built outside the registry lock; only the insert is guarded.
        auto queue = std::make_shared<ThreadMessageQueue>(NewThreadId());
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        registry.queues[queue->ThreadId()] = queue;
        slot.queue = std::move(queue);
    }
    return slot.queue;
}

std::shared_ptr<ThreadMessageQueue> ThreadMessageQueue::ForThread(DWORD threadId) {
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    const auto found = registry.queues.find(threadId);
    return found == registry.queues.end() ? nullptr : found->second.lock();
}

void ThreadMessageQueue::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard guard(lock_);
    Push(message, wParam, lParam);
}

void ThreadMessageQueue::PostTask(std::function<void()> task) {
    std::lock_guard guard(lock_);
    // The task id travels in wParam, and RunTask uses it to find the task.
    const WPARAM id = nextTask_++;
    tasks_.emplace(id, std::move(task));
    Push(TaskMessage, id, 0);
}

void ThreadMessageQueue::Push(UINT message, WPARAM wParam, LPARAM lParam) {
    const DWORD time = static_cast<DWORD>(CurrentClock().TickCount());
    messages_.push_back(MSG{nullptr, message, wParam, lParam, time, POINT{0, 0}});
    // Push expects the caller to hold lock_; notify_all wakes the owner thread if it waits in
    // WaitForPostOrWake.
    changed_.notify_all();
}

void ThreadMessageQueue::Wake() {
    std::lock_guard guard(lock_);
    woken_ = true;
    changed_.notify_all();
}

bool ThreadMessageQueue::Peek(MSG& msg, UINT filterMin, UINT filterMax, bool remove) {
    // Both filters 0 selects any message; otherwise, for example, WM_USER and WM_APP - 1 select
    // only that range.
    const bool any = filterMin == 0 && filterMax == 0;
    std::lock_guard guard(lock_);
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (any || (it->message >= filterMin && it->message <= filterMax)) {
            msg = *it;
            if (remove) {
                messages_.erase(it);
            }
            return true;
        }
    }
    return false;
}

bool ThreadMessageQueue::RunTask(const MSG& msg) {
    // Plain posted messages return false here, so dispatching them does nothing.
    if (msg.message != TaskMessage) {
        return false;
    }
    std::function<void()> task;
    {
        std::lock_guard guard(lock_);
        const auto found = tasks_.find(msg.wParam);
        if (found == tasks_.end()) {
            return false;
        }
        task = std::move(found->second);
        tasks_.erase(found);
    }
    // The task runs after lock_ is released, so it can post to this queue without deadlocking.
    task();
    return true;
}

bool ThreadMessageQueue::WaitForPostOrWake(DWORD milliseconds) {
    Clock& clock = CurrentClock();
    const ULONGLONG start = clock.TickCount();
    std::unique_lock lock(lock_);
    for (;;) {
        // A pending message ends the wait without being removed, while a wake is cleared so that
        // it ends only one wait.
        if (!messages_.empty()) {
            return true;
        }
        if (woken_) {
            woken_ = false;
            return true;
        }
        // Elapsed time is rechecked after every wakeup, so an early return from WaitFor only
        // shortens the next wait: with 100 ms allowed and 30 elapsed, the next wait is 70 ms.
        const ULONGLONG elapsed = clock.TickCount() - start;
        if (elapsed >= milliseconds) {
            return false;
        }
        clock.WaitFor(changed_, lock, static_cast<DWORD>(milliseconds - elapsed));
    }
}

}  // namespace platform
