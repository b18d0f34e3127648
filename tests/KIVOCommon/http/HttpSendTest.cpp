/*
 * Checks LSHttpRequest and CLSBaseWS::PerformAsyncVariantSend against a loopback HTTP server. A
 * request must go out with its method, target, headers, UTF-8 body and a User-Agent, and the
 * reply's status, text, headers and body must be readable afterwards. Busy replies are retried
 * with the same request object after waits taken from a fake clock. HTTP and transfer failures
 * arrive as LSHttpError. Each test opens a request with Open, scripts the server, sends, and then
 * inspects both the request object and what the server recorded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/UserAgent.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::RecordedHttpRequest;
using fakeservice::ScriptedHttpReply;
using testsupport::TestShutdownInformer;

// Builds a scripted reply that has no headers and an empty body unless they are given.
ScriptedHttpReply Reply(int status, std::string reason,
                        std::vector<std::pair<std::string, std::string>> headers = {},
                        std::string body = "") {
    ScriptedHttpReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.headers = std::move(headers);
    reply.body = std::move(body);
    return reply;
}

std::u16string Text(const _bstr_t& text) {
    // A null BSTR is read as empty text. Otherwise exactly length() UTF-16 units are copied, so
    // embedded nulls are kept.
    return std::u16string(text.GetBSTR() == nullptr ? u"" : text.GetBSTR(), text.length());
}

class HttpSendTest : public ::testing::Test {
protected:
    HttpSendTest() {
        AttachModule(OwnModuleInstance());
        LSDiag::ErrorLoggingEnabled = true;
    }
    ~HttpSendTest() override { informer_->Release(); }

    // A new request opened on `target` of the loopback server.
    std::unique_ptr<ILSHttpRequest> Open(const char16_t* method, const std::string& target) {
        // url_ is kept because PerformAsyncVariantSend takes the URL again after the request is
        // opened.
        url_ = CStdStr(server_.Url(target));
        auto request = std::make_unique<LSHttpRequest>();
        // Opened as asynchronous (true) with an empty user and password.
        request->open(method, url_.c_str(), _variant_t(true), _variant_t(u""), _variant_t(u""));
        return request;
    }

    testsupport::TempRegistry registry_;
    LoopbackHttpServer server_;
    TestShutdownInformer* informer_ = TestShutdownInformer::Create();
    CStdStr url_;
};

TEST_F(HttpSendTest, ARequestGoesOutWithItsHeadersAndBodyAndTheReplyIsRead) {
    server_.Script(Reply(201, "Created", {{"Content-Type", "application/json"}}, "{\"Uri\":7}"));
    const auto request = Open(u"POST", "/Record?format=json");
    request->setRequestHeader(u"Accept", u"application/json");
    request->setRequestHeader(u"Content-Type", u"application/json");
    // The é in the body leaves as the two UTF-8 bytes C3 A9, as the recorded body below shows.
    CLSBaseWS::PerformAsyncVariantSend(request, url_, _variant_t(u"{\"Title\":\"é\"}"), informer_);

    EXPECT_EQ(request->status(), 201);
    EXPECT_EQ(Text(request->statusText()), u"Created");
    EXPECT_EQ(Text(request->responseText()), u"{\"Uri\":7}");
    // The header lookup ignores case, so "content-type" finds Content-Type.
    EXPECT_EQ(Text(request->getResponseHeader(u"content-type")), u"application/json");
    ASSERT_EQ(server_.Requests().size(), 1u);
    const RecordedHttpRequest sent = server_.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/Record?format=json");
    EXPECT_EQ(sent.body, "{\"Title\":\"\xC3\xA9\"}");
    EXPECT_EQ(sent.Header("Accept"), "application/json");
    // A User-Agent is added even though the test never sets one.
    EXPECT_EQ(sent.Header("User-Agent"), platform::Utf16ToUtf8(GetUserAgent()));
    EXPECT_NE(sent.Header("User-Agent"), "");
    ASSERT_FALSE(informer_->Calls().empty());
    EXPECT_EQ(informer_->Calls().front(), "NotifyActivity");
}

TEST_F(HttpSendTest, ABusyServerIsAskedAgainWithTheSameRequest) {
    testsupport::FakeClock clock;
    // 503 with Retry-After 7, then 429 with no hint, then success: three attempts on one request
    // object.
    server_.Script(Reply(503, "Service Unavailable", {{"Retry-After", "7"}}));
    server_.Script(Reply(429, "Too Many Requests"));
    server_.Script(Reply(200, "OK", {}, "done"));
    const auto request = Open(u"PUT", "/Record/5");
    request->setRequestHeader(u"Accept", u"application/json");
    // Setting X-Twice twice keeps both values, in order, on every attempt.
    request->setRequestHeader(u"X-Twice", u"one");
    request->setRequestHeader(u"X-Twice", u"two");
    CLSBaseWS::PerformAsyncVariantSend(request, url_, _variant_t(u"payload"), informer_);

    EXPECT_EQ(Text(request->responseText()), u"done");
    const auto sent = server_.Requests();
    ASSERT_EQ(sent.size(), 3u);
    for (const RecordedHttpRequest& attempt : sent) {
        EXPECT_EQ(attempt.method, "PUT");
        EXPECT_EQ(attempt.target, "/Record/5");
        EXPECT_EQ(attempt.body, "payload");
        // Each retry resends every header once, so Accept and User-Agent must not pile up across
        // the three attempts.
        EXPECT_EQ(attempt.HeaderCount("Accept"), 1u);
        EXPECT_EQ(attempt.HeaderCount("User-Agent"), 1u);
        EXPECT_EQ(attempt.HeaderCount("X-Twice"), 2u);
        EXPECT_EQ(attempt.Header("X-Twice"), "one");
    }
    const auto sleeps = clock.Sleeps();
    // The waits are 7 s from Retry-After and then 30 s for the 429 with no hint, 37000 ms in all.
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0}), 7000u + 30000u);
    std::vector<std::string> delays;
    for (const auto& call : informer_->Calls()) {
        if (call.rfind("BeginDelay", 0) == 0) {
            delays.push_back(call);
        }
    }
    EXPECT_EQ(delays, (std::vector<std::string>{"BeginDelay 7000", "BeginDelay 30000"}));
}

TEST_F(HttpSendTest, AMalformedRetryAfterStillRetries) {
    testsupport::FakeClock clock;
    // A Retry-After that cannot be read still leads to a retry. Only the retry is checked here,
    // not how long the wait is.
    server_.Script(Reply(503, "Service Unavailable", {{"Retry-After", "soon"}}));
    server_.Script(Reply(200, "OK"));
    const auto request = Open(u"GET", "/Record");
    // A null informer is accepted.
    CLSBaseWS::PerformAsyncVariantSend(request, url_, _variant_t(), nullptr);
    EXPECT_EQ(request->status(), 200);
    EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(HttpSendTest, FailuresArriveAsHttpErrors) {
    const struct {
        ScriptedHttpReply reply;
        bool notFoundIsOk;
        // 0 means the send should return without throwing.
        LONG status;  // 0: accepted
    } cases[] = {
        {Reply(404, "Not Found"), true, 0},
        {Reply(404, "Not Found"), false, 404},
        {Reply(403, "Forbidden"), false, 403},
        {Reply(500, "Server Error", {{"Content-Type", "text/xml"}},
               "<Error><errorstring>Record locked</errorstring></Error>"),
         false, 500},
    };
    for (const auto& c : cases) {
        server_.Script(c.reply);
        const auto request = Open(u"GET", "/Record/9");
        try {
            // With notFoundIsOk true a 404 returns normally. Otherwise the status is thrown as
            // LSHttpError, as for 403 and for a 500 with an XML error body.
            request->PerformAsyncVariantSend(url_, _variant_t(), informer_, c.notFoundIsOk, true);
            // A case that should have thrown fails here, because its status is not 0.
            EXPECT_EQ(c.status, 0);
            EXPECT_EQ(request->status(), c.reply.status);
        } catch (const LSHttpError& error) {
            EXPECT_EQ(error.status, c.status);
        }
    }
}

TEST_F(HttpSendTest, ALostConnectionReportsTheTransferError) {
    ScriptedHttpReply reset;
    // The server resets the connection instead of replying.
    reset.ending = ScriptedHttpReply::Ending::Reset;
    server_.Script(reset);
    const auto request = Open(u"GET", "/Record");
    try {
        CLSBaseWS::PerformAsyncVariantSend(request, url_, _variant_t(), informer_);
        FAIL();
    } catch (const LSHttpError& error) {
        // The status is a transfer error code above 12000, outside the HTTP status range, and the
        // message is "Unknown".
        EXPECT_GT(error.status, 12000);
        EXPECT_EQ(error.message, u"Unknown");
    }
}

}  // namespace
