#pragma once
// The queue of one thread: made on that thread's first use and dropped when it ends. Any
// thread may post to it through a shared pointer; only its thread takes messages off.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/system/MessageQueue.h"

namespace platform {

class ThreadMessageQueue {
public:
    // The number of the message that carries a posted task.
    static constexpr UINT TaskMessage = WM_APP + 0x3FFF;

    // The calling thread's queue.
    static std::shared_ptr<ThreadMessageQueue> Current();
    // The queue of the thread with that id; null when there is no such thread (any more).
    static std::shared_ptr<ThreadMessageQueue> ForThread(DWORD threadId);

    explicit ThreadMessageQueue(DWORD threadId) : threadId_(threadId) {}
    ThreadMessageQueue(const ThreadMessageQueue&) = delete;
    ThreadMessageQueue& operator=(const ThreadMessageQueue&) = delete;

    DWORD ThreadId() const { return threadId_; }

    // From any thread.
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    // Posts a message whose dispatch on the queue's thread runs `task`. A task never
    // dispatched is dropped with the queue.
    void PostTask(std::function<void()> task);
    // Ends the thread's current or next WaitForPostOrWake without posting anything.
    void Wake();

    // From the queue's thread only.
    bool Peek(MSG& msg, UINT filterMin, UINT filterMax, bool remove);
    // Runs the task that `msg` carries; false when it carries none (any more).
    bool RunTask(const MSG& msg);
    bool WaitForPostOrWake(DWORD milliseconds);

private:
    void Push(UINT message, WPARAM wParam, LPARAM lParam);

    const DWORD threadId_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<MSG> messages_;
    std::map<WPARAM, std::function<void()>> tasks_;
    WPARAM nextTask_ = 1;
    bool woken_ = false;
};

}  // namespace platform
