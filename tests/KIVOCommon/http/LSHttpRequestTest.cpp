#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "platform/system/ThreadMessageQueue.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestShutdownInformer.h"
#include "tests/support/ThrownBareHResult.h"
#include "tests/support/ThrownHResult.h"

namespace {

using testsupport::FakeXmlHttp;
using testsupport::FakeXmlHttpReply;
using testsupport::FakeXmlHttpScript;
using testsupport::TestShutdownInformer;
using Headers = std::vector<std::pair<std::u16string, std::u16string>>;

std::u16string Text(const _bstr_t& text) {
    return std::u16string(text.GetBSTR() == nullptr ? u"" : text.GetBSTR(), text.length());
}

std::u16string Text(const _variant_t& value) {
    return value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                               : u"<not text>";
}

FakeXmlHttpReply Reply(LONG status, int pendingReads = 0) {
    FakeXmlHttpReply reply;
    reply.status = status;
    reply.statusText = status == 200 ? u"OK" : u"Busy";
    reply.pendingReads = pendingReads;
    return reply;
}

class LSHttpRequestTest : public ::testing::Test {
protected:
    LSHttpRequestTest() {
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::DiagLoggingEnabled = true;
        FLAGS_v = 1;
        FakeXmlHttp::Register(script_);
    }
    ~LSHttpRequestTest() override { informer_->Release(); }

    static void Open(LSHttpRequest& request, const char16_t* method = u"GET",
                     const char16_t* url = u"http://server/Record") {
        request.open(method, url, _variant_t(true), _variant_t(u""), _variant_t(u""));
    }
    static void Send(LSHttpRequest& request, ILSShutdownInformer* informer = nullptr) {
        request.PerformAsyncVariantSend(u"http://server/Record", _variant_t(), informer, false,
                                        true);
    }
    DWORD SleptMilliseconds() const {
        const auto sleeps = clock_.Sleeps();
        return std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0});
    }

    testsupport::TempRegistry registry_;
    testsupport::FakeClock clock_;
    testsupport::LogCapture log_;
    std::shared_ptr<FakeXmlHttpScript> script_ = std::make_shared<FakeXmlHttpScript>();
    TestShutdownInformer* informer_ = TestShutdownInformer::Create();
};

TEST_F(LSHttpRequestTest, ARetriedAttemptGoesOutFromAFreshObjectAsTheFirstDid) {
    script_->replies = {Reply(503), Reply(200)};
    LSHttpRequest request;
    Open(request);
    request.setRequestHeader(u"Accept", u"application/json");
    request.setRequestHeader(u"SOAPAction", u"first");
    // A second open replaces every saved argument; the headers set before it stay saved.
    request.open(u"POST", u"http://server/Record/5", _variant_t(false), _variant_t(u"user"),
                 _variant_t(u"secret"));
    request.setRequestHeader(u"SOAPAction", u"second");
    request.PerformAsyncVariantSend(u"http://server/Record/5", _variant_t(u"{}"), nullptr, false,
                                    true);

    ASSERT_EQ(script_->objects.size(), 2u);
    EXPECT_TRUE(script_->objects[0]->released);
    const auto& retried = *script_->objects[1];
    EXPECT_EQ(retried.opens, 1);
    EXPECT_EQ(retried.method, u"POST");
    EXPECT_EQ(retried.url, u"http://server/Record/5");
    EXPECT_EQ(retried.async.vt, VT_BOOL);
    EXPECT_EQ(retried.async.boolVal, VARIANT_FALSE);
    EXPECT_EQ(Text(retried.user), u"user");
    EXPECT_EQ(Text(retried.password), u"secret");
    const Headers expected = {
        {u"Accept", u"application/json"}, {u"SOAPAction", u"first"}, {u"SOAPAction", u"second"}};
    EXPECT_EQ(retried.headers, expected);
    ASSERT_EQ(retried.sentBodies.size(), 1u);
    EXPECT_EQ(Text(retried.sentBodies[0]), u"{}");
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(SleptMilliseconds(), 30000u);

    // The saved headers answer from the first of a name, exactly as written.
    EXPECT_EQ(Text(request.getRequestHeader(u"SOAPAction")), u"first");
    EXPECT_EQ(request.getRequestHeader(u"soapaction").GetBSTR(), nullptr);
    EXPECT_EQ(request.getRequestHeader(u"Accep").GetBSTR(), nullptr);
}

TEST_F(LSHttpRequestTest, Status1223ReadsAs204) {
    FakeXmlHttpReply reply = Reply(1223);
    reply.statusText = u"Unchanged";
    script_->replies = {reply};
    LSHttpRequest request;
    Open(request);
    Send(request);  // accepted as a 2xx reply
    EXPECT_EQ(request.status(), 204);
    EXPECT_EQ(Text(request.statusText()), u"Unchanged");
    EXPECT_TRUE(log_.Contains("Status code 1223->204"));
}

TEST_F(LSHttpRequestTest, EveryPassWaitsOrDispatchesThenAsksThenReads) {
    const struct {
        int pendingReads;
        int shutdownAfter;  // -1: never
        HRESULT result;
        int questions;
        int readyStateReads;
    } cases[] = {
        {0, -1, S_OK, 1, 1},    // a reply that is there at once still takes one pass
        {0, 0, E_ABORT, 1, 0},  // shutdown on the first question: one pass, no read
        {5, 2, E_ABORT, 3, 2},  // shutdown while the reply is pending
        {3, -1, S_OK, 4, 4},
    };
    for (const auto& c : cases) {
        auto script = std::make_shared<FakeXmlHttpScript>();
        script->replies = {Reply(200, c.pendingReads)};
        FakeXmlHttp::Register(script);
        TestShutdownInformer* informer = TestShutdownInformer::Create();
        informer->ShutdownAfter(c.shutdownAfter);
        {
            LSHttpRequest request;
            Open(request);
            EXPECT_EQ(ThrownBareHResult([&] { Send(request, informer); }), c.result);
        }
        EXPECT_EQ(informer->Questions(), c.questions) << c.pendingReads << c.shutdownAfter;
        ASSERT_EQ(script->objects.size(), 1u);  // no retry after E_ABORT
        EXPECT_EQ(script->objects[0]->readyStateReads, c.readyStateReads);
        EXPECT_EQ(script->objects[0]->aborts, 0);
        informer->Release();
    }
}

TEST_F(LSHttpRequestTest, WithoutInformerOnlyTheReplyEndsTheWait) {
    script_->replies = {Reply(200, 7)};
    LSHttpRequest request;
    Open(request);
    Send(request);
    EXPECT_EQ(script_->objects[0]->readyStateReads, 8);
}

TEST_F(LSHttpRequestTest, PostedTasksRunWhileTheReplyIsAwaited) {
    script_->replies = {Reply(200, 2)};
    LSHttpRequest request;
    Open(request);
    int ran = 0;
    const auto queue = platform::ThreadMessageQueue::Current();
    queue->PostTask([&] { ++ran; });
    queue->PostTask([&] { ++ran; });
    Send(request, informer_);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(informer_->Questions(), 3);  // two dispatched, one idle pass
}

TEST_F(LSHttpRequestTest, AnObjectThatCannotBeMadeFailsTheConstructor) {
    const struct {
        const char* failing;
        HRESULT hr;
        const char* line;
    } cases[] = {
        {"create", E_OUTOFMEMORY, "Failed to create IXMLHttpRequest 8007000e"},
        {"QueryInterface", E_NOINTERFACE, "Failed to create IXMLHttpRequest 80004002"},
        {"Run", E_FAIL, "Failed to create IXMLHttpRequest 80004005"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        auto script = std::make_shared<FakeXmlHttpScript>();
        script->failures[c.failing] = c.hr;
        FakeXmlHttp::Register(script);
        EXPECT_EQ(ThrownBareHResult([] { LSHttpRequest request; }), c.hr) << c.failing;
        EXPECT_TRUE(log.Contains(c.line)) << c.failing;
    }
}

TEST_F(LSHttpRequestTest, AFailedRecreationEndsTheRetry) {
    const struct {
        const char* failing;
        const char* line;
    } cases[] = {
        {"create", "Failed to create IXMLHttpRequest 80070005"},
        {"open", "Failed to reopen IXMLHttpRequest 80070005"},
        {"setRequestHeader", "Failed to set header IXMLHttpRequest 80070005"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        auto script = std::make_shared<FakeXmlHttpScript>();
        script->replies = {Reply(503), Reply(200)};
        FakeXmlHttp::Register(script);
        LSHttpRequest request;
        Open(request);
        request.setRequestHeader(u"Accept", u"application/json");
        script->failures[c.failing] = E_ACCESSDENIED;
        EXPECT_EQ(ThrownBareHResult([&] { Send(request); }), E_ACCESSDENIED) << c.failing;
        EXPECT_TRUE(log.Contains(c.line)) << c.failing;
    }
    // Without an object every call fails with E_POINTER.
    auto script = std::make_shared<FakeXmlHttpScript>();
    script->replies = {Reply(503)};
    FakeXmlHttp::Register(script);
    LSHttpRequest request;
    Open(request);
    script->failures["create"] = E_FAIL;
    EXPECT_EQ(ThrownBareHResult([&] { Send(request); }), E_FAIL);
    EXPECT_EQ(ThrownHResult([&] { request.status(); }), E_POINTER);
    EXPECT_EQ(ThrownHResult([&] { request.setRequestHeader(u"A", u"b"); }), E_POINTER);
}

TEST_F(LSHttpRequestTest, AFailingSendIsLoggedAndTheReplyStillEvaluated) {
    LSHttpRequest request;
    Open(request);
    script_->failures["send"] = E_FAIL;
    // Without a reply the evaluation cannot read the status: a COM error of its own.
    EXPECT_EQ(ThrownHResult([&] { Send(request); }), E_PENDING);
    EXPECT_TRUE(log_.Contains("Failed to call on: http://server/Record:80004005"));
    EXPECT_TRUE(log_.Contains("Description: "));
}

}  // namespace
