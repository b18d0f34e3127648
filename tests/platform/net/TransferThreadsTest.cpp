#include "platform/net/TransferThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::TransferThreads;
using namespace std::chrono_literals;

// True once `condition` holds; false when 5 seconds pass first.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The threads of this process ("Threads:" of /proc/self/status).
int ProcessThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Threads:")) {
            return std::stoi(line.substr(8));
        }
    }
    return -1;
}

// Runs `task` on `threads` and waits until it has run and no thread is busy.
void RunToIdle(TransferThreads& threads, std::function<void()> task) {
    std::promise<void> ran;
    threads.Run([&ran, task = std::move(task)] {
        task();
        ran.set_value();
    });
    ran.get_future().wait();
    ASSERT_TRUE(Eventually([&] { return threads.IdleThreads() == threads.Threads(); }));
}

TEST(TransferThreadsTest, TasksOneAfterAnotherShareOneThread) {
    TransferThreads threads(2, 10s);
    std::vector<std::thread::id> ran;
    for (int i = 0; i < 3; ++i) {
        RunToIdle(threads, [&ran] { ran.push_back(std::this_thread::get_id()); });
    }
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_NE(ran[0], std::this_thread::get_id());
    EXPECT_EQ(ran[1], ran[0]);
    EXPECT_EQ(ran[2], ran[0]);
    EXPECT_EQ(threads.Threads(), 1u);
}

TEST(TransferThreadsTest, ATaskNeverWaitsBehindARunningOne) {
    TransferThreads threads(1, 10s);
    RunToIdle(threads, [] {});  // one thread idle, which the first task takes
    std::promise<void> secondRan;
    std::promise<bool> firstSawSecond;
    threads.Run([&] {
        firstSawSecond.set_value(secondRan.get_future().wait_for(5s) == std::future_status::ready);
    });
    threads.Run([&] { secondRan.set_value(); });
    EXPECT_TRUE(firstSawSecond.get_future().get());
    EXPECT_TRUE(Eventually([&] { return threads.Threads() == 1 && threads.IdleThreads() == 1; }))
        << "past the one kept idle, a thread ends";
}

TEST(TransferThreadsTest, IdleThreadsEndAfterTheirIdleTimeAndNewOnesStart) {
    TransferThreads threads(4, 50ms);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 3; ++i) {
        threads.Run([released] { released.wait(); });
    }
    EXPECT_EQ(threads.Threads(), 3u);
    release.set_value();
    EXPECT_TRUE(Eventually([&] { return threads.Threads() == 0; }));
    std::atomic<bool> ran = false;
    threads.Run([&ran] { ran = true; });
    EXPECT_TRUE(Eventually([&] { return ran.load(); }));
}

TEST(TransferThreadsTest, ATaskAndWhatItHoldsAreDroppedBeforeItsThreadIsIdle) {
    TransferThreads threads(1, 10s);
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> watched = held;
    RunToIdle(threads, [held = std::move(held)] { ++*held; });
    EXPECT_TRUE(watched.expired());
}

TEST(TransferThreadsTest, DestructionWaitsForRunningTasksAndJoinsEveryThread) {
    const int before = ProcessThreads();
    std::atomic<bool> finished = false;
    {
        TransferThreads threads(2, 10s);
        std::promise<void> started;
        threads.Run([&] {
            started.set_value();
            std::this_thread::sleep_for(200ms);
            finished = true;
        });
        started.get_future().wait();
        threads.Run([] {});  // on a second thread, idle at once
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(ProcessThreads(), before);
}

}  // namespace
