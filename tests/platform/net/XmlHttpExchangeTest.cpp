/*
 * Checks XmlHttpExchange against a loopback HTTP server and the shared TransferThreads pool. Start
 * builds a GET for the server's URL, starts it with a 1 MiB reply limit and the current thread's
 * message queue, and returns the shared pointer. WaitDone and ThreadsIdle poll with 5-second
 * deadlines. The tests check that sends one after another reuse one kept thread, that Abandon ends
 * a transfer that gets no reply, and that the last outside reference may go mid-transfer.
 */
#include "platform/net/XmlHttpExchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "fakeservice/LoopbackHttpServer.h"
#include "platform/net/TransferThreads.h"
#include "platform/system/MessageQueue.h"
#include "platform/system/ThreadMessageQueue.h"

namespace {

using fakeservice::ScriptedHttpReply;
using platform::TransferThreads;
using platform::XmlHttpExchange;
using namespace std::chrono_literals;

// 1 << 20 bytes, 1 MiB, is the reply limit each started exchange gets.
constexpr ULONGLONG kLimit = 1 << 20;

class XmlHttpExchangeTest : public testing::Test {
protected:
    platform::HttpRequestSpec Get(std::string_view target) const {
        platform::HttpRequestSpec request;
        request.method = "GET";
        request.url = server.Url(target);
        return request;
    }

    // Returned shared so a test can hold the exchange, watch it through a weak_ptr, or drop it
    // while its transfer runs.
    std::shared_ptr<XmlHttpExchange> Start(std::string_view target) const {
        auto exchange = std::make_shared<XmlHttpExchange>();
        exchange->Start(Get(target), kLimit, platform::ThreadMessageQueue::Current(), nullptr);
        return exchange;
    }

    // True once the exchange has reached readyState 4; false after 5 seconds.
    static bool WaitDone(const XmlHttpExchange& exchange) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (exchange.ReadyState() != 4) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Blocks up to 50 ms unless a post or wake comes first, rather than spinning on
            // ReadyState.
            platform::WaitForPostOrWake(50);
        }
        return true;
    }

    // True once every transfer thread is idle; false after 5 seconds.
    static bool ThreadsIdle() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        TransferThreads& threads = TransferThreads::Shared();
        // Idle means the idle count equals the total, which also holds for a pool with no threads.
        while (threads.IdleThreads() != threads.Threads()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static long Status(const XmlHttpExchange& exchange) {
        return exchange.Read([](const XmlHttpExchange::Reply& reply) { return reply.status; });
    }

    fakeservice::LoopbackHttpServer server;
};

TEST_F(XmlHttpExchangeTest, SendsOneAfterAnotherRunOnOneKeptThread) {
    // In each of the three rounds the pool must go idle and still hold exactly one thread, so
    // later sends reuse it instead of adding threads.
    for (int i = 0; i < 3; ++i) {
        server.Script(ScriptedHttpReply{});
        const auto exchange = Start("/");
        ASSERT_TRUE(WaitDone(*exchange));
        EXPECT_EQ(Status(*exchange), 200);
        ASSERT_TRUE(ThreadsIdle());
        EXPECT_EQ(TransferThreads::Shared().Threads(), 1u);
    }
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(XmlHttpExchangeTest, AbandonCancelsAndWaitsUntilTheTransferHasFinished) {
    ScriptedHttpReply silent;
    // NoReply leaves the connection open with no answer, so the exchange stays at readyState 1
    // until abandoned.
    silent.ending = ScriptedHttpReply::Ending::NoReply;
    server.Script(silent);
    const auto exchange = Start("/never");
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(exchange->ReadyState(), 1);

    const auto start = std::chrono::steady_clock::now();
    exchange->Abandon();
    // Abandon must return within a second although no reply comes, leaving readyState 4 and the
    // cancelled status.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(exchange->ReadyState(), 4);
    EXPECT_EQ(Status(*exchange), static_cast<long>(ERROR_INTERNET_OPERATION_CANCELLED));
}

// The transfer thread then holds the last reference: the exchange ends there, and the thread
// serves the next send.
TEST_F(XmlHttpExchangeTest, TheLastReferenceMayGoWhileTheTransferRuns) {
    ScriptedHttpReply late;
    late.delay = 100ms;
    late.body = "late";
    server.Script(late);
    // Only a weak_ptr is kept, so during the 100 ms delay the transfer holds the exchange's last
    // reference.
    std::weak_ptr<XmlHttpExchange> watched = Start("/late");
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    ASSERT_TRUE(ThreadsIdle());
    EXPECT_TRUE(watched.expired());

    server.Script(ScriptedHttpReply{});
    const auto next = Start("/next");
    ASSERT_TRUE(WaitDone(*next));
    EXPECT_EQ(Status(*next), 200);
    EXPECT_EQ(TransferThreads::Shared().Threads(), 1u);
}

}  // namespace
