/*
 * Tests the per-thread message queues. Messages posted from another thread can be peeked with and
 * without filters. Tasks posted through ThreadMessageQueue run only when their message is
 * dispatched, on the queue's own thread. Posting to a thread that has ended is refused.
 * WaitForPostOrWake returns true for a waiting message or a Wake and false when its timeout runs
 * out; the timeout is measured on the current clock, which a FakeClock can replace.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/LastError.h"
#include "platform/system/Clock.h"
#include "platform/system/MessageQueue.h"
#include "platform/system/ThreadMessageQueue.h"
#include "tests/support/FakeClock.h"

namespace {

using platform::ThreadMessageQueue;

TEST(MessageQueueTest, MessagesPostedFromAnotherThreadArriveInOrder) {
    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] {
        EXPECT_TRUE(PostThreadMessageW(self, WM_USER + 1, 10, 20));
        EXPECT_TRUE(PostThreadMessageW(self, WM_USER + 2, 11, 21));
    });
    // Joining before peeking guarantees that both messages are already in the queue.
    poster.join();

    MSG msg{};
    // PM_NOREMOVE leaves the first message in place. The filtered removal that follows then takes
    // WM_USER + 2 out ahead of it, leaving WM_USER + 1 to come next.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 21);
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    // A thread message has no window, so there is nothing to translate and dispatching it returns
    // 0.
    EXPECT_FALSE(TranslateMessage(&msg));
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueueTest, PostedTasksRunOnTheQueuesThreadWhenDispatched) {
    // The test thread's queue is fetched here, so the poster thread posts to this thread and not
    // to its own queue.
    const auto queue = ThreadMessageQueue::Current();
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    std::thread poster([&] {
        queue->PostTask([&] {
            ++runs;
            ranOn = std::this_thread::get_id();
        });
    });
    poster.join();
    EXPECT_EQ(runs, 0) << "nothing runs before it is dispatched";

    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, ThreadMessageQueue::TaskMessage);
    // Dispatching the same task message twice must still run the task once, as the count below
    // checks.
    DispatchMessageW(&msg);
    DispatchMessageW(&msg);
    EXPECT_EQ(runs, 1) << "a task runs once";
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MessageQueueTest, PostingToAThreadThatIsGoneFails) {
    DWORD gone = 0;
    std::thread worker([&] {
        gone = GetCurrentThreadId();
        // A task left in the queue is dropped with it.
        ThreadMessageQueue::Current()->PostTask([] {});
    });
    worker.join();
    EXPECT_NE(gone, GetCurrentThreadId());
    EXPECT_FALSE(PostThreadMessageW(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
    // Once the thread has ended, its queue is gone as well, so the lookup by thread id gives null.
    EXPECT_EQ(ThreadMessageQueue::ForThread(gone), nullptr);
}

TEST(MessageQueueTest, WaitEndsEarlyForAPostOrAWakeUpFromAnotherThread) {
    const auto queue = ThreadMessageQueue::Current();
    const auto start = std::chrono::steady_clock::now();
    std::thread waker([queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue->Wake();
    });
    EXPECT_TRUE(platform::WaitForPostOrWake(10'000));
    waker.join();
    EXPECT_FALSE(platform::WaitForPostOrWake(0)) << "a wake-up is consumed by the wait it ends";

    std::thread poster([self = GetCurrentThreadId()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostThreadMessageW(self, WM_USER, 0, 0);
    });
    EXPECT_TRUE(platform::WaitForPostOrWake(10'000));
    poster.join();
    // The previous wait did not take the posted message out of the queue, so this wait returns at
    // once.
    EXPECT_TRUE(platform::WaitForPostOrWake(10'000)) << "a waiting message ends every wait";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(MessageQueueTest, WaitRunsOutOnTheCurrentClock) {
    const ULONGLONG before = GetTickCount64();
    EXPECT_FALSE(platform::WaitForPostOrWake(30));
    // The real clock may run over, so only a lower bound holds.
    EXPECT_GE(GetTickCount64() - before, 30u);

    // While `clock` lives, GetTickCount64 and the wait read it instead of the real clock. The
    // wait's timeout therefore advances the tick count by exactly its own length.
    testsupport::FakeClock clock;
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(platform::WaitForPostOrWake(3'600'000));
    EXPECT_EQ(GetTickCount64() - start, 3'600'000u) << "an hour of virtual time, at once";
}

}  // namespace
