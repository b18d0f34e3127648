/*
 * Runs tasks on a pool of threads. Run hands a task to the most recently idled worker or starts a
 * new one, and after each task a worker waits up to idleTime_ for another. A worker that ends
 * leaves its thread in toJoin_ for Run or the destructor to join outside the lock, since a thread
 * cannot join itself.
 */
#include "platform/net/TransferThreads.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

constexpr std::size_t kSharedMaxIdle = 4;
constexpr std::chrono::milliseconds kSharedIdleTime = std::chrono::seconds(30);

void JoinAll(std::vector<std::thread>& threads) {
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace

TransferThreads& TransferThreads::Shared() {
    // The shared pool keeps up to 4 idle threads, each for up to 30 seconds.
    static TransferThreads threads(kSharedMaxIdle, kSharedIdleTime);
    return threads;
}

TransferThreads::TransferThreads(std::size_t maxIdle, std::chrono::milliseconds idleTime)
    : maxIdle_(maxIdle), idleTime_(idleTime) {}

TransferThreads::~TransferThreads() {
    std::vector<std::thread> threads;
    {
        std::unique_lock guard(lock_);
        stopping_ = true;
        for (Worker* worker : idle_) {
            worker->wake.notify_one();
        }
        // Busy workers finish their current task before the destructor can return.
        ended_.wait(guard, [this] { return workers_.empty(); });
        threads.swap(toJoin_);
    }
    JoinAll(threads);
}

void TransferThreads::Run(Task task) {
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(lock_);
        threads.swap(toJoin_);
        if (!idle_.empty()) {
            Worker* worker = idle_.back();
            idle_.pop_back();
            worker->task = std::move(task);
            worker->wake.notify_one();
        } else {
            auto worker = std::make_unique<Worker>();
            worker->task = std::move(task);
            workers_.push_back(std::move(worker));
            Worker& started = *workers_.back();
            try {
                // Assigned under the lock, which Serve takes first, so End cannot move the thread
                // out before it is stored.
                started.thread = std::thread([this, &started] { Serve(started); });
            } catch (...) {
                // A failed start leaves no worker behind, and the threads already taken from
                // toJoin_ are still joined before the exception passes on.
                workers_.pop_back();
                JoinAll(threads);
                throw;
            }
        }
    }
    JoinAll(threads);
}

std::size_t TransferThreads::Threads() const {
    std::lock_guard guard(lock_);
    return workers_.size();
}

std::size_t TransferThreads::IdleThreads() const {
    std::lock_guard guard(lock_);
    return idle_.size();
}

void TransferThreads::Serve(Worker& worker) {
    std::unique_lock guard(lock_);
    while (true) {
        Task task = std::move(worker.task);
        worker.task = nullptr;
        guard.unlock();
        task();
        // Destroys the task, and what it holds, before the lock is taken again.
        task = nullptr;
        guard.lock();
        // A worker ends when the pool is stopping, when the idle ones already number maxIdle_, or
        // when no task came in time.
        if (stopping_ || idle_.size() >= maxIdle_ || !AwaitTask(worker, guard)) {
            End(worker);
            return;
        }
    }
}

bool TransferThreads::AwaitTask(Worker& worker, std::unique_lock<std::mutex>& guard) {
    idle_.push_back(&worker);
    if (worker.wake.wait_for(guard, idleTime_, [&] { return worker.task || stopping_; }) &&
        worker.task) {
        return true;  // Run took the worker off the idle ones
    }
    // On a time-out or a stop the worker is still in idle_ and removes itself.
    idle_.erase(std::find(idle_.begin(), idle_.end(), &worker));
    return false;
}

void TransferThreads::End(Worker& worker) {
    toJoin_.push_back(std::move(worker.thread));
    workers_.erase(std::find_if(workers_.begin(), workers_.end(),
                                [&worker](const auto& held) { return held.get() == &worker; }));
    // Lets the destructor see workers_ shrink.
    ended_.notify_all();
}

}  // namespace platform
