/*
 * Tests the event calls of the platform layer. An auto-reset event lets exactly one wait through
 * per signal, including a signal from another thread. A manual-reset event stays signalled until
 * it is reset. Named events, null handles and INVALID_HANDLE_VALUE are refused, and the last error
 * is set.
 */
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/LastError.h"

namespace {

using namespace std::chrono_literals;

TEST(EventTest, AnAutoResetEventLetsOneWaitThrough) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The successful zero-time wait just before consumed the signal, so this wait finds the event
    // unsignalled and times out after 10 ms.
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);

    // The setter signals only after 20 ms, so the following wait must block and be released by the
    // signal from this other thread.
    std::thread setter([event] {
        std::this_thread::sleep_for(20ms);
        SetEvent(event);
    });
    EXPECT_EQ(WaitForSingleObject(event, 10'000), WAIT_OBJECT_0);
    setter.join();
    EXPECT_TRUE(CloseHandle(event));
}

TEST(EventTest, AManualResetEventStaysSignalledUntilReset) {
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(EventTest, OnlyUnnamedEventsAndEventHandlesAreTaken) {
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"name"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // Null is not an event handle. The wait fails with WAIT_FAILED instead of timing out.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(INVALID_HANDLE_VALUE));
}

}  // namespace
