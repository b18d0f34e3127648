/*
 * Tests the loopback HTTP test server, using libcurl as the client. One test checks that scripted
 * replies are used first and the handler answers after them, and that a reused easy handle stays
 * on one connection. Another checks that the server shuts down promptly while replies are held
 * back. The last checks a streamed body of several megabytes, with and without Content-Length.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/LoopbackHttpServer.h"

namespace {

using testsupport::LoopbackHttpServer;
using testsupport::RecordedHttpRequest;
using testsupport::ScriptedHttpReply;
using namespace std::chrono_literals;

// libcurl write callback. Returning the full size * count tells libcurl every byte was taken; any
// other count would abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// One request on `easy` (whose connection libcurl keeps between calls); the body.
std::string Get(CURL* easy, const std::string& url) {
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(easy), CURLE_OK);
    return body;
}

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
    // Keeps any proxy configured in the environment out of the loopback requests.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // The one scripted reply answers the first request, and the handler answers the rest:
    // "/handled" gets 200 and any other target gets 404.
    EXPECT_EQ(Get(easy, server.Url("/a")), "first");
    EXPECT_EQ(Get(easy, server.Url("/handled")), "handled");
    long status = 0;
    Get(easy, server.Url("/other"));
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 404);
    curl_easy_cleanup(easy);

    // A single easy handle was reused, so all three requests arrived on connection 1.
    EXPECT_EQ(server.Connections(), 1);
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(server.Requests()[2].target, "/other");
    EXPECT_EQ(server.Requests()[2].connection, 1);
    // curl_easy_cleanup closes the connection, and the server must see its count of open
    // connections drop to 0 within 5 seconds.
    EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s));
}

// One reply never comes and the other is delayed 60 seconds. Destroying the server with both still
// pending must take well under that, which is checked against 10 seconds overall.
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
        // Drives both transfers until the server has recorded both requests, giving up after 5
        // seconds.
        while (server.Requests().size() < 2 && std::chrono::steady_clock::now() - start < 5s) {
            curl_multi_perform(multi, &running);
            curl_multi_poll(multi, nullptr, 0, 10, nullptr);
        }
        EXPECT_EQ(server.Requests().size(), 2u);
        for (CURL* easy : held) {
            // Both handles are removed and cleaned up while the server still exists, before its
            // destructor runs.
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
        }
        curl_multi_cleanup(multi);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(LoopbackHttpServerTest, StreamsABodyWithOrWithoutContentLength) {
    LoopbackHttpServer server;
    // 3 MiB plus 7 bytes, so the size is not a round multiple.
    constexpr size_t kSize = 3 * 1024 * 1024 + 7;
    const std::string expected = testsupport::StreamedBody(kSize);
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
        // libcurl reports -1 when the reply carries no Content-Length.
        EXPECT_EQ(length, omit ? -1 : static_cast<curl_off_t>(kSize));
        curl_easy_cleanup(easy);
    }
}

}  // namespace
