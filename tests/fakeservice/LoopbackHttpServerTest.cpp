/*
 * Tests a loopback HTTP server through libcurl. A scripted reply is used before the handler.
 * Connections are kept alive and counted. The server stops promptly while replies are held back,
 * streams large bodies with or without Content-Length, and keeps serving after a signal interrupts
 * its threads' blocking waits. Collect and Get gather a reply body through libcurl's write
 * callback, and InterruptOtherThreads sends SIGUSR2 to the threads it finds under /proc/self/task.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fakeservice/LoopbackHttpServer.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::RecordedHttpRequest;
using fakeservice::ScriptedHttpReply;
using namespace std::chrono_literals;

// libcurl write callback: appends each chunk to the std::string given as WRITEDATA and returns the
// full byte count, since any other return makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// A handler that does nothing, so that a signal only interrupts what a thread waits for.
void Ignore(int) {}

// Sends SIGUSR2 to every thread of this process but the caller and `spared` (the server's
// acceptor and connection threads), as a fuzzer's or profiler's timer signal may reach them.
void InterruptOtherThreads(pid_t spared = 0) {
    // Each entry under /proc/self/task names one thread of this process; "." and ".." parse to 0
    // with atoi and are skipped by the thread > 0 check.
    DIR* tasks = opendir("/proc/self/task");
    ASSERT_NE(tasks, nullptr);
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    while (const dirent* entry = readdir(tasks)) {
        const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
        if (thread > 0 && thread != self && thread != spared) {
            // tgkill aims the signal at a single thread, which kill() cannot do, and the getpid()
            // argument keeps it within this process.
            syscall(SYS_tgkill, getpid(), thread, SIGUSR2);
        }
    }
    closedir(tasks);
}

// One request on `easy` (whose connection libcurl keeps between calls); the body.
std::string Get(CURL* easy, const std::string& url) {
    std::string body;
    // The same handle is reconfigured on each call, so WRITEDATA points at this call's local body
    // only while curl_easy_perform runs.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    return body;
}

// The first request takes the scripted reply and later ones go to the handler, which answers 404
// for anything but /handled. All three share one kept-alive connection, numbered 1.
TEST(LoopbackHttpServerTest, KeepsConnectionsAliveAndAnswersScriptThenHandlerThen404) {
    LoopbackHttpServer server;
    ScriptedHttpReply first;
    first.body = "first";
    server.Script(first);
    server.SetHandler([](const RecordedHttpRequest& request) {
        ScriptedHttpReply reply;
        reply.body = request.target == "/handled" ? "handled" : "";
        reply.status = request.target == "/handled" ? 200 : 404;
        return reply;
    });

    CURL* easy = curl_easy_init();
    // NOPROXY "*" keeps libcurl from routing loopback requests through a proxy named in the
    // environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    EXPECT_EQ(Get(easy, server.Url("/a")), "first");
    EXPECT_EQ(Get(easy, server.Url("/handled")), "handled");
    long status = 0;
    Get(easy, server.Url("/other"));
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 404);
    curl_easy_cleanup(easy);

    // One connection for three requests shows keep-alive; once curl_easy_cleanup closes it, the
    // server's open count must drop to 0 within 5 s.
    EXPECT_EQ(server.Connections(), 1);
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].target, "/other");
    EXPECT_EQ(server.Requests()[2].connection, 1);
    EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s));
}

// One reply never comes and one is delayed 60 s; both requests are driven until the server has
// recorded them (or 5 s pass), then the server leaves scope. The whole test must finish within 10
// s, so destroying the server cannot wait out the delay.
TEST(LoopbackHttpServerTest, StopsWhileAReplyIsHeldBack) {
    const auto start = std::chrono::steady_clock::now();
    {
        LoopbackHttpServer server;
        ScriptedHttpReply never;
        never.ending = ScriptedHttpReply::Ending::NoReply;
        server.Script(never);
        ScriptedHttpReply late;
        late.delay = 60s;
        server.Script(late);
        CURLM* multi = curl_multi_init();
        CURL* held[2];
        for (CURL*& easy : held) {
            easy = curl_easy_init();
            curl_easy_setopt(easy, CURLOPT_URL, server.Url("/").c_str());
            curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
            curl_multi_add_handle(multi, easy);
        }
        int running = 0;
        // curl_multi_poll waits at most 10 ms per turn, so the loop rechecks the server's request
        // count often.
        while (server.Requests().size() < 2 && std::chrono::steady_clock::now() - start < 5s) {
            curl_multi_perform(multi, &running);
            curl_multi_poll(multi, nullptr, 0, 10, nullptr);
        }
        EXPECT_EQ(server.Requests().size(), 2u);
        for (CURL* easy : held) {
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(LoopbackHttpServerTest, StreamsABodyWithOrWithoutContentLength) {
    LoopbackHttpServer server;
    // 3 * 1024 * 1024 + 7 = 3145735 bytes, a size that no power-of-two chunk divides evenly.
    constexpr size_t kSize = 3 * 1024 * 1024 + 7;
    const std::string expected = fakeservice::StreamedBody(kSize);
    for (const bool omit : {false, true}) {
        ScriptedHttpReply streamed;
        streamed.streamedBodySize = kSize;
        streamed.omitContentLength = omit;
        server.Script(streamed);
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        EXPECT_TRUE(Get(easy, server.Url("/big")) == expected) << omit;
        curl_off_t length = 0;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // Without the header libcurl reports the download length as -1; with it, the exact size.
        EXPECT_EQ(length, omit ? -1 : static_cast<curl_off_t>(kSize));
        curl_easy_cleanup(easy);
    }
}

// The server goes on answering after a signal interrupts its threads' waits: while it is
// idle, while a kept-alive connection waits for its next request, while a reply is held back.
TEST(LoopbackHttpServerTest, GoesOnAfterASignalInterruptsItsThreads) {
    // SIGUSR2 gets a do-nothing handler so the signal interrupts waits instead of ending the
    // process; the previous disposition is restored after the cases.
    struct sigaction ignore {};
    ignore.sa_handler = Ignore;  // no SA_RESTART: waits end with EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &previous), 0);
    struct Case {
        const char* when;
        std::function<void(LoopbackHttpServer&, CURL*)> before;  // before the checked request
        std::chrono::milliseconds delay;                         // of the checked reply
    };
    // In "idle" the signal comes before any request. In "kept alive" one request is answered
    // first, then the signal arrives while the connection waits. In "reply held back" the reply is
    // delayed 500 ms and a helper thread signals 100 ms after the server has the request.
    const std::vector<Case> cases = {
        {"idle", [](LoopbackHttpServer&, CURL*) { InterruptOtherThreads(); }, 0ms},
        {"kept alive",
         [](LoopbackHttpServer& server, CURL* easy) {
             EXPECT_EQ(Get(easy, server.Url("/first")), "answered");
             InterruptOtherThreads();
         },
         0ms},
        {"reply held back", [](LoopbackHttpServer&, CURL*) {}, 500ms},
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server;
        server.SetHandler([](const RecordedHttpRequest&) {
            ScriptedHttpReply reply;
            reply.body = "answered";
            return reply;
        });
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        // A 10 s timeout bounds each case if the server stops answering.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10'000L);
        c.before(server, easy);
        ScriptedHttpReply checked;
        checked.body = "answered";
        checked.delay = c.delay;
        server.Script(checked);
        std::thread interrupter;
        if (c.delay > 0ms) {
            // The helper spares the thread blocked in curl_easy_perform (and itself), so only
            // other threads, the server's among them, get the signal.
            const pid_t asking = static_cast<pid_t>(syscall(SYS_gettid));
            interrupter = std::thread([&server, asking] {
                if (server.WaitForRequests(1, 5s)) {
                    std::this_thread::sleep_for(100ms);
                    InterruptOtherThreads(asking);
                }
            });
        }
        EXPECT_EQ(Get(easy, server.Url("/checked")), "answered") << c.when;
        // One connection per case: in "kept alive" both requests must share it, so the signal must
        // not have closed it.
        EXPECT_EQ(server.Connections(), 1) << c.when;
        if (interrupter.joinable()) {
            interrupter.join();
        }
        curl_easy_cleanup(easy);
    }
    sigaction(SIGUSR2, &previous, nullptr);
}

}  // namespace
