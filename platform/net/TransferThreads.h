#pragma once
// The threads that run asynchronous transfers, kept for reuse: a task starts at once on an
// idle thread, or on a new thread when none is idle, so that it never waits behind another
// (a caller may wait on one of several transfers in flight). A thread that finished its task
// stays idle for the next one until its idle time passes; at most a few stay. Ended threads
// are joined by the next Run or by the destructor, which waits for running tasks, stops the
// idle threads and joins them all.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class TransferThreads {
public:
    using Task = std::function<void()>;

    // The process's threads, stopped and joined at its exit (or the library's unload).
    static TransferThreads& Shared();

    TransferThreads(std::size_t maxIdle, std::chrono::milliseconds idleTime);
    ~TransferThreads();
    TransferThreads(const TransferThreads&) = delete;
    TransferThreads& operator=(const TransferThreads&) = delete;

    // Runs `task` on an idle thread, or on a new one; the task and what it holds are dropped
    // on that thread before it goes idle. Throws std::system_error when no thread can start.
    void Run(Task task);

    // Threads started and not yet ended, and those of them idle.
    std::size_t Threads() const;
    std::size_t IdleThreads() const;

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        Task task;
    };

    void Serve(Worker& worker);
    // Waits (lock held) for the worker's next task; false when none came in its idle time
    // or the threads stop.
    bool AwaitTask(Worker& worker, std::unique_lock<std::mutex>& guard);
    // Removes the worker (lock held) and leaves its thread to be joined.
    void End(Worker& worker);

    const std::size_t maxIdle_;
    const std::chrono::milliseconds idleTime_;

    mutable std::mutex lock_;
    std::condition_variable ended_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;  // the most recently idle last
    std::vector<std::thread> toJoin_;
    bool stopping_ = false;
};

}  // namespace platform
