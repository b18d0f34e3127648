/*
 * Drives the msxml2.XMLHTTP COM object, created through CLSIDFromProgID and CoCreateInstance,
 * against loopback HTTP and TLS servers scripted reply by reply. The fixture opens a request
 * asynchronously, sends it and pumps this thread's window messages until readyState 4; tests then
 * read status, headers, text, bytes, stream and parsed XML. The cases cover header and body
 * shapes, reply-head parsing, URL escaping, transport errors reported as status numbers,
 * cancelling on release or abort, reply size limits, redirects, credentials, proxies, stream
 * request bodies, certificate checks and Negotiate sign-in against a test KDC.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <chrono>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakeservice/BodyHasher.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/com/ComActivation.h"
#include "platform/com/ComObject.h"
#include "platform/com/IStream.h"
#include "platform/com/MemoryStream.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/system/MessageQueue.h"
#include "platform/text/CodePage.h"
#include "platform/xml/XmlDom.h"
#include "tests/support/HangingResolver.h"
#include "tests/support/NegotiateAcceptor.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestKdc.h"
#include "tests/support/ThrownHResult.h"
#include "tests/support/TlsLoopbackServer.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::RecordedHttpRequest;
using fakeservice::ScriptedHttpReply;
using Ending = ScriptedHttpReply::Ending;
using namespace std::chrono_literals;

// A null BSTR gives empty text instead of reading from a null pointer; the length comes from the
// _bstr_t, so embedded zero characters stay.
std::u16string Text(const _bstr_t& text) {
    return std::u16string(text.GetBSTR() == nullptr ? u"" : text.GetBSTR(), text.length());
}

// Expects a byte-array VARIANT and copies cElements bytes of its first dimension, zero bytes
// included.
std::string Bytes(const _variant_t& body) {
    EXPECT_EQ(body.vt, VT_ARRAY | VT_UI1);
    return std::string(static_cast<const char*>(body.parray->pvData),
                       body.parray->rgsabound[0].cElements);
}

// Builds a zero-based VT_UI1 SAFEARRAY with the bytes and wraps it with copy false, so the
// _variant_t takes over the array instead of copying it.
_variant_t ByteArray(std::string_view bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(array->pvData));
    VARIANT body;
    body.vt = VT_ARRAY | VT_UI1;
    body.parray = array;
    return _variant_t(body, false);
}

// Sets only the status, reason and body; every other ScriptedHttpReply field keeps its default.
ScriptedHttpReply Reply(int status, std::string reason, std::string body = "") {
    ScriptedHttpReply reply;
    reply.status = status;
    reply.reason = std::move(reason);
    reply.body = std::move(body);
    return reply;
}

// A readyState handler that counts its calls and notes where and at which state they came.
class ReadyStateHandler final : public platform::ComObject<platform::DispatchStubs<IDispatch>> {
public:
    // With a null request, Invoke records only the calling thread and reads no readyState.
    explicit ReadyStateHandler(IXMLHTTPRequest* request) : request_(request) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<IDispatch>(iid, object);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        // The handler must be called as the default member, DISPID 0.
        EXPECT_EQ(member, 0);
        threads.push_back(std::this_thread::get_id());
        if (request_ != nullptr) {
            states.push_back(request_->get_readyState());
        }
        return S_OK;
    }

    // No reference is taken here, so the request must outlive every call to Invoke.
    IXMLHTTPRequest* request_;
    std::vector<std::thread::id> threads;
    std::vector<LONG> states;
};

class XmlHttpRequestTest : public testing::Test {
protected:
    LoopbackHttpServer server;

    static IXMLHTTPRequestPtr NewRequest() {
        CLSID clsid;
        EXPECT_EQ(CLSIDFromProgID(u"msxml2.XMLHTTP", &clsid), S_OK);
        IXMLHTTPRequestPtr request;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, uuidof<IXMLHTTPRequest>(),
                                   reinterpret_cast<void**>(&request)),
                  S_OK);
        return request;
    }

    // Handles the thread's messages (or waits for one or for the completion) until
    // readyState 4; false after 10 seconds.
    static bool WaitDone(IXMLHTTPRequest* request) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (request->get_readyState() != 4) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Dispatching one message at a time lets work posted to this thread run; only when the
            // queue is empty does the loop block, for up to 50 ms.
            if (!PumpOne()) {
                platform::WaitForPostOrWake(50);
            }
        }
        return true;
    }

    static bool PumpOne() {
        MSG msg;
        // PM_REMOVE takes the message off the queue; false means the queue is empty right now.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return true;
    }

    // Drains everything queued so far, such as handler calls posted before readyState was seen at
    // 4.
    static void PumpAll() {
        while (PumpOne()) {
        }
    }

    _bstr_t Url(std::string_view target) const { return _bstr_t(server.Url(target).c_str()); }

    // Opens as the program does (async, empty user and password) and sends `body`.
    IXMLHTTPRequestPtr Send(const char16_t* method, const _bstr_t& url,
                            const _variant_t& body = vtMissing) {
        IXMLHTTPRequestPtr request = NewRequest();
        request->open(method, url, true, u"", u"");
        request->send(body);
        // The request is returned even after a timeout, which is reported as a test failure.
        EXPECT_TRUE(WaitDone(request));
        return request;
    }
};

TEST_F(XmlHttpRequestTest, GetCarriesHeadersBothWays) {
    // Two Set-Cookie headers check how repeated reply headers are joined; the body is checked both
    // decoded and as raw bytes.
    ScriptedHttpReply reply = Reply(200, "OK", "hello \xC3\xBC");
    reply.headers = {{"X-One", "1"},
                     {"Content-Type", "text/plain; charset=utf-8"},
                     {"Set-Cookie", "a=1"},
                     {"Set-Cookie", "b=2"}};
    server.Script(reply);

    IXMLHTTPRequestPtr request = NewRequest();
    EXPECT_EQ(request->get_readyState(), 0);
    // The mixed-case method "Get" must go out upper-cased as GET.
    request->open(u"Get", Url("/items?page=1"), true, u"", u"");
    EXPECT_EQ(request->get_readyState(), 1);
    request->setRequestHeader(u"Accept", u"application/json");
    // Repeated request headers are each sent, and a header with an empty value is still sent.
    request->setRequestHeader(u"X-Twice", u"a");
    request->setRequestHeader(u"X-Twice", u"b");
    request->setRequestHeader(u"X-Empty", u"");
    request->send();
    ASSERT_TRUE(WaitDone(request));

    const RecordedHttpRequest seen = server.Requests().at(0);
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.target, "/items?page=1");
    EXPECT_EQ(seen.version, "HTTP/1.1");
    EXPECT_EQ(seen.HeaderCount("Accept"), 1u);
    EXPECT_EQ(seen.Header("Accept"), "application/json");
    EXPECT_EQ(seen.HeaderCount("X-Twice"), 2u);
    EXPECT_EQ(seen.HeaderCount("X-Empty"), 1u);
    // A bodiless GET gets no Expect, Accept-Encoding or Content-Length header added.
    EXPECT_EQ(seen.HeaderCount("Expect"), 0u);
    EXPECT_EQ(seen.HeaderCount("Accept-Encoding"), 0u) << "no compression asked for";
    EXPECT_EQ(seen.HeaderCount("Content-Length"), 0u);

    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Text(request->get_statusText()), u"OK");
    // Header lookup ignores case, and repeated headers come back joined with a comma and a space.
    EXPECT_EQ(Text(request->getResponseHeader(u"x-one")), u"1");
    EXPECT_EQ(Text(request->getResponseHeader(u"Set-Cookie")), u"a=1, b=2");
    const _bstr_t absent = request->getResponseHeader(u"X-Absent");
    // An absent header yields an empty BSTR that is not null.
    EXPECT_TRUE(absent.GetBSTR() != nullptr && absent.length() == 0) << "empty, not missing";
    const std::u16string all = Text(request->getAllResponseHeaders());
    // The header block starts at the first header, not the status line, and holds Content-Length
    // 8, the body's byte count.
    EXPECT_TRUE(all.starts_with(u"X-One: 1\r\n")) << "no status line";
    EXPECT_NE(all.find(u"Content-Length: 8\r\n"), std::u16string::npos);

    // The text is decoded with the utf-8 charset named in Content-Type.
    EXPECT_EQ(Text(request->get_responseText()), u"hello \u00fc");
    EXPECT_EQ(Bytes(request->get_responseBody()), "hello \xC3\xBC");
    // responseStream is an IStream over the same bytes; the 16-byte buffer exceeds the 8 bytes
    // available, so read says how many came.
    const _variant_t stream = request->get_responseStream();
    ASSERT_EQ(stream.vt, VT_UNKNOWN);
    char buffer[16] = {};
    ULONG read = 0;
    IStreamPtr(stream.punkVal)->Read(buffer, sizeof buffer, &read);
    EXPECT_EQ(std::string(buffer, read), "hello \xC3\xBC");
}

TEST_F(XmlHttpRequestTest, BodiesGoOutAsGiven) {
    // Each case gives the method and body passed to send, then the method, Content-Length and
    // bytes the server should see; a string body goes out in UTF-8, so its length counts bytes,
    // not characters.
    const struct {
        const char16_t* method;
        _variant_t body;
        const char* sentMethod;
        const char* contentLength;  // null: no such header
        std::string sentBody;
    } cases[] = {
        {u"post", _variant_t(u"Gr\u00fc\u00dfe"), "POST", "7",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {u"POST", ByteArray(std::string("a\0b\xFF", 4)), "POST", "4", std::string("a\0b\xFF", 4)},
        {u"Post", vtMissing, "POST", "0", ""},
        {u"put", _variant_t(u"x"), "PUT", "1", "x"},
        {u"Get", _variant_t(u""), "GET", nullptr, ""},
        {u"delete", _variant_t(), "DELETE", nullptr, ""},
    };
    // Nothing is scripted, so each request gets the server's unscripted answer; only what was sent
    // is checked.
    for (const auto& c : cases) {
        Send(c.method, Url("/body"), c.body);
    }
    const std::vector<RecordedHttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].method, cases[i].sentMethod);
        EXPECT_EQ(seen[i].body, cases[i].sentBody) << i;
        // A null contentLength means the header must be absent; otherwise it must appear once with
        // that value, so a POST with no body sends 0 while GET and DELETE send none.
        EXPECT_EQ(seen[i].HeaderCount("Content-Length"), cases[i].contentLength ? 1u : 0u) << i;
        if (cases[i].contentLength != nullptr) {
            EXPECT_EQ(seen[i].Header("Content-Length"), cases[i].contentLength);
        }
        // No Content-Type is made up for any kind of body.
        EXPECT_EQ(seen[i].HeaderCount("Content-Type"), 0u) << "none is made up";
        EXPECT_EQ(seen[i].HeaderCount("Expect"), 0u);
    }
}

TEST_F(XmlHttpRequestTest, StatusTextIsTheReasonPhraseAsSent) {
    const struct {
        int status;
        const char* reason;
        const char16_t* text;
    } cases[] = {
        {404, "Not Found", u"Not Found"},
        {200, "", u""},
        {503, "Service Unavailable", u"Service Unavailable"},
        {201, "Created here", u"Created here"},
    };
    // The reason phrase comes back verbatim, including an empty one and an unusual wording.
    for (const auto& c : cases) {
        server.Script(Reply(c.status, c.reason));
        IXMLHTTPRequestPtr request = Send(u"GET", Url("/status"));
        EXPECT_EQ(request->get_status(), c.status);
        EXPECT_EQ(Text(request->get_statusText()), c.text);
    }
}

TEST_F(XmlHttpRequestTest, ReplyHeadsAreReadAsHttp11WritesThem) {
    ScriptedHttpReply raw;
    // The status line has no space before the reason yet reads as 200 and OK; continuation lines
    // starting with spaces join the previous value with one space, and a header whose name holds a
    // space is dropped.
    raw.raw =
        "HTTP/1.1 200OK\r\nX-Folded: first\r\n  second\r\n :x\r\nBad Name: y\r\n"
        "Content-Length: 2\r\n\r\nhi";
    server.Script(raw);
    IXMLHTTPRequestPtr request = Send(u"GET", Url("/"));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Text(request->get_statusText()), u"OK");
    EXPECT_EQ(Text(request->getAllResponseHeaders()),
              u"X-Folded: first second :x\r\nContent-Length: 2\r\n");
    EXPECT_EQ(Text(request->get_responseText()), u"hi");
}

TEST_F(XmlHttpRequestTest, TrailersOfAChunkedBodyAreNoHeaders) {
    ScriptedHttpReply raw;
    raw.raw =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n"
        "Content-Type: text/plain; charset=utf-16\r\nX-Checksum: 1\r\n\r\n";
    // Trailers after the last chunk never reach the header list, so the first Content-Type's
    // charset still decodes the body.
    server.Script(raw);
    IXMLHTTPRequestPtr request = Send(u"GET", Url("/"));
    EXPECT_EQ(Text(request->getAllResponseHeaders()),
              u"Content-Type: text/plain; charset=utf-8\r\nTransfer-Encoding: chunked\r\n");
    EXPECT_EQ(Text(request->get_responseText()), u"hi");
}

TEST_F(XmlHttpRequestTest, UrlsAreEscapedButEscapesKept) {
    Send(u"GET", Url("/a b/\"q\"/[x]/\xC3\xBC?x=%41&y=%zz"));  // the text is UTF-8
    // Spaces, quotes, brackets and non-ASCII bytes are percent-escaped, the valid escape %41 is
    // kept, and a % without two hex digits after it becomes %25.
    EXPECT_EQ(server.Requests().at(0).target, "/a%20b/%22q%22/%5Bx%5D/%C3%BC?x=%41&y=%25zz");
}

TEST_F(XmlHttpRequestTest, TransportFailuresCompleteWithTheirErrorNumber) {
    // Shortened timeouts let the no-answer case and the 2-second delayed body fail quickly.
    platform::HttpTransfer::SetTimeouts({5000, 300});
    _bstr_t closedPort;
    {
        // The server is destroyed when the block ends, so its port is closed by the time the
        // request tries it.
        LoopbackHttpServer gone;
        closedPort = _bstr_t(gone.Url("/").c_str());
    }
    const auto scripted = [](Ending ending) {
        // A 1000-byte body gives the mid-body close and the reset something to cut short.
        ScriptedHttpReply reply = Reply(200, "OK", std::string(1000, 'x'));
        reply.ending = ending;
        return reply;
    };
    ScriptedHttpReply garbage;
    garbage.raw = "garbage\r\n\r\n";
    ScriptedHttpReply tooLong = Reply(200, "OK", "short");
    // Content-Length announces 100 bytes, but only five are sent before the connection closes.
    tooLong.contentLength = 100;
    tooLong.close = true;
    ScriptedHttpReply slowBody = Reply(200, "OK", "late");
    slowBody.delay = 2s;

    const struct {
        const char* what;
        std::optional<ScriptedHttpReply> reply;  // none: no request reaches the server
        _bstr_t url;
        LONG status;
    } cases[] = {
        {"cannot connect", std::nullopt, closedPort, 12029},
        {"name not resolved", std::nullopt, _bstr_t(u"http://nonexistent.invalid/"), 12007},
        {"no answer", scripted(Ending::NoReply), Url("/"), 12002},
        {"answer too late", slowBody, Url("/"), 12002},
        {"closed without reply", scripted(Ending::CloseWithoutReply), Url("/"), 12152},
        {"no HTTP reply", garbage, Url("/"), 12152},
        {"closed mid-body", scripted(Ending::CloseMidBody), Url("/"), 12030},
        {"body shorter than its length", tooLong, Url("/"), 12030},
        {"reset", scripted(Ending::Reset), Url("/"), 12031},
    };
    // Each failure must end in readyState 4 with its own status number, since the asynchronous
    // send reports nothing by throwing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply) {
            server.Script(*c.reply);
        }
        IXMLHTTPRequestPtr request = Send(u"GET", c.url);
        EXPECT_EQ(request->get_readyState(), 4);
        EXPECT_EQ(request->get_status(), c.status);
        // After a transport failure statusText reads Unknown, every reply accessor is empty, and
        // responseXML is an empty document that is not null.
        EXPECT_EQ(Text(request->get_statusText()), u"Unknown");
        EXPECT_EQ(Text(request->getResponseHeader(u"Content-Type")), u"");
        EXPECT_EQ(Text(request->getAllResponseHeaders()), u"");
        EXPECT_EQ(Text(request->get_responseText()), u"");
        EXPECT_EQ(Bytes(request->get_responseBody()), "");
        IXMLDOMDocument2Ptr document = request->get_responseXML();
        ASSERT_TRUE(document);
        EXPECT_FALSE(document->selectSingleNode(u"/*"));
    }
}

TEST_F(XmlHttpRequestTest, ReleaseWhilePendingCancelsPromptlyAndCallsNoHandler) {
    ScriptedHttpReply silent;
    silent.ending = Ending::NoReply;
    server.Script(silent);
    IXMLHTTPRequestPtr request = NewRequest();
    // Built with no request, so its calls record only their thread; the test keeps its own
    // reference and releases it at the end.
    auto* handler = new ReadyStateHandler(nullptr);
    request->put_onreadystatechange(handler);
    request->open(u"GET", Url("/never"), true, u"", u"");
    request->send();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));

    const auto start = std::chrono::steady_clock::now();
    // Dropping the only reference while the transfer waits must return within a second and close
    // the connection.
    request = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s)) << "the connection was dropped";

    // A request completed but not yet told: its handler calls are queued, then dropped.
    server.Script(Reply(200, "OK", "done"));
    IXMLHTTPRequestPtr completed = NewRequest();
    completed->put_onreadystatechange(handler);
    completed->open(u"GET", Url("/done"), true, u"", u"");
    completed->send();
    // This loop only waits and pumps nothing, so whatever completion posted to this thread stays
    // queued until after the release.
    while (completed->get_readyState() != 4) {
        platform::WaitForPostOrWake(50);
    }
    completed = nullptr;
    // Running the queued messages after the release must call the handler not once.
    PumpAll();
    EXPECT_TRUE(handler->threads.empty());
    handler->Release();
}

TEST_F(XmlHttpRequestTest, ReleaseDuringAHungNameResolutionReturnsPromptly) {
    IXMLHTTPRequestPtr request = NewRequest();
    // The resolver's host name never finishes resolving; the release must still return within a
    // second.
    const std::string url = "http://" + testsupport::HangingResolver::HostName() + "/";
    request->open(u"GET", _bstr_t(url.c_str()), true);
    request->send();
    ASSERT_TRUE(testsupport::HangingResolver::WaitUntilResolving(5s));
    const auto start = std::chrono::steady_clock::now();
    request = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Asynchronous requests in flight run side by side: the first one's reply waits for the
// second request to arrive.
TEST_F(XmlHttpRequestTest, RequestsInFlightNeverWaitForEachOther) {
    // The /first reply waits until the server has seen two requests, so /first can only succeed if
    // /second goes out while it is pending; otherwise it gets 504.
    server.SetHandler([this](const RecordedHttpRequest& request) {
        if (request.target == "/first" && !server.WaitForRequests(2, 5s)) {
            return Reply(504, "Gateway Timeout");
        }
        return Reply(200, "OK", request.target);
    });
    IXMLHTTPRequestPtr first = NewRequest();
    first->open(u"GET", Url("/first"), true);
    first->send();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    // Send pumps this thread until /second completes while /first is still outstanding.
    IXMLHTTPRequestPtr second = Send(u"GET", Url("/second"));
    EXPECT_EQ(Text(second->get_responseText()), u"/second");
    ASSERT_TRUE(WaitDone(first));
    EXPECT_EQ(first->get_status(), 200);
}

TEST_F(XmlHttpRequestTest, ReadyStateHandlerRunsOnTheSendingThread) {
    server.Script(Reply(200, "OK", "body"));
    IXMLHTTPRequestPtr request = NewRequest();
    auto* handler = new ReadyStateHandler(request);
    request->put_onreadystatechange(handler);
    request->open(u"GET", Url("/"), true, u"", u"");
    request->send();
    ASSERT_TRUE(WaitDone(request));
    // Pumps again so handler calls queued after readyState 4 run before the checks.
    PumpAll();
    ASSERT_FALSE(handler->states.empty());
    EXPECT_EQ(handler->states.back(), 4);
    for (const std::thread::id& thread : handler->threads) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
    // The handler is detached from the request before the test's own reference goes.
    request->put_onreadystatechange(nullptr);
    handler->Release();
}

TEST_F(XmlHttpRequestTest, ResponseXmlIsTheParsedBodyOrAnEmptyDocument) {
    ScriptedHttpReply xml = Reply(500, "Internal Server Error",
                                  "<?xml version=\"1.0\"?><error><errorstring>Record locked"
                                  "</errorstring><errorcode>42</errorcode></error>");
    xml.headers = {{"Content-Type", "text/xml"}};
    server.Script(xml);
    // A text/xml body parses into a document even with status 500.
    IXMLDOMDocument2Ptr document = Send(u"GET", Url("/"))->get_responseXML();
    ASSERT_TRUE(document);
    EXPECT_EQ(Text(document->selectSingleNode(u"//errorstring")->get_text()), u"Record locked");

    server.Script(Reply(400, "Bad Request", "{\"message\": \"not xml\"}"));
    IXMLHTTPRequestPtr request = Send(u"GET", Url("/"));
    document = request->get_responseXML();
    ASSERT_TRUE(document);
    // A body that is not XML gives a document with no root element and empty xml text.
    EXPECT_FALSE(document->selectSingleNode(u"/*"));
    EXPECT_EQ(Text(document->get_xml()), u"");
    // Asking again returns the same document object, compared through IDispatch.
    EXPECT_EQ(IDispatchPtr(document), request->get_responseXML()) << "one document per reply";
}

TEST_F(XmlHttpRequestTest, ResponseTextFollowsTheCharset) {
    ScriptedHttpReply latin = Reply(200, "OK", "\xFC");
    // The ISO-8859-1 charset in Content-Type decides how the single byte is read.
    latin.headers = {{"Content-Type", "text/plain; charset=ISO-8859-1"}};
    server.Script(latin);
    EXPECT_EQ(Text(Send(u"GET", Url("/"))->get_responseText()), u"\u00fc");

    // With no Content-Type, a leading FF FE byte-order mark selects UTF-16 little-endian and is
    // not part of the text.
    server.Script(Reply(200, "OK", std::string("\xFF\xFE\xFC\0", 4)));
    EXPECT_EQ(Text(Send(u"GET", Url("/"))->get_responseText()), u"\u00fc");

    // With no charset or mark, a byte that is invalid in UTF-8 becomes a question mark.
    server.Script(Reply(200, "OK", "bad \xFF byte"));
    EXPECT_EQ(Text(Send(u"GET", Url("/"))->get_responseText()), u"bad ? byte");
}

TEST_F(XmlHttpRequestTest, LargeBodiesArriveWhole) {
    std::string body(5 * 1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        // i * 7 truncated to char gives a repeating pattern, so a dropped, doubled or reordered
        // part of the 5 MiB shows in the comparison.
        body[i] = static_cast<char>(i * 7);
    }
    server.Script(Reply(200, "OK", body));
    EXPECT_EQ(Bytes(Send(u"GET", Url("/large"))->get_responseBody()), body);
}

// The body read where the request holds it: the bytes of responseBody, once the reply is in.
TEST_F(XmlHttpRequestTest, TheBodyIsReadWhereItLies) {
    const IXMLHTTPRequestPtr opened = NewRequest();
    opened->open(u"GET", Url("/"), true);
    // Before any reply, ReadResponseBody returns E_PENDING and never calls the callback.
    EXPECT_EQ(IXMLHTTPReplyBodyPtr(opened)->raw_ReadResponseBody(
                  [](std::string_view) { ADD_FAILURE() << "nothing to read before the reply"; }),
              E_PENDING);

    const std::string body("a\0b \xFF", 5);
    server.Script(Reply(200, "OK", body));
    const IXMLHTTPRequestPtr request = Send(u"GET", Url("/body"));
    int calls = 0;
    // Once the reply is in, the callback gets the whole body in a single call, zero and FF bytes
    // included, and responseBody still gives the same bytes after it.
    EXPECT_EQ(IXMLHTTPReplyBodyPtr(request)->raw_ReadResponseBody([&](std::string_view bytes) {
        ++calls;
        EXPECT_EQ(bytes, body);
    }),
              S_OK);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Bytes(request->get_responseBody()), body);
}

// A failed reply of a body past its limit: nothing of it is kept.
void ExpectTooLarge(IXMLHTTPRequest* request) {
    // The status is kXmlHttpReplyTooLarge, and no headers or body bytes are kept.
    EXPECT_EQ(request->get_status(), kXmlHttpReplyTooLarge);
    EXPECT_EQ(Text(request->get_statusText()), u"Reply too large");
    EXPECT_EQ(Text(request->getAllResponseHeaders()), u"");
    EXPECT_EQ(Bytes(request->get_responseBody()), "");
}

TEST_F(XmlHttpRequestTest, ABodyPastALoweredLimitFailsAsItArrives) {
    constexpr std::uint64_t kLimit = 1 << 20;
    // Exactly kLimit bytes pass with or without Content-Length; one byte more fails either way, as
    // does a 1 TiB body with no length.
    const struct {
        std::uint64_t size;
        bool omitContentLength;
        bool tooLarge;
    } cases[] = {
        {kLimit, false, false},   {kLimit, true, false},    {kLimit + 1, false, true},
        {kLimit + 1, true, true}, {1ull << 40, true, true},  // endless
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.omitContentLength);
        server.Script({.streamedBodySize = c.size, .omitContentLength = c.omitContentLength});
        IXMLHTTPRequestPtr request = NewRequest();
        // The limit is set before open, and the send is expected to keep it.
        IXMLHTTPReplyLimitPtr(request)->put_maxReplyBytes(kLimit);
        request->open(u"GET", Url("/"), true);
        // ru_maxrss is the peak resident size in KiB, as the message below says, so the bound
        // allows 64 MiB of growth.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        request->send();
        ASSERT_TRUE(WaitDone(request));
        if (c.tooLarge) {
            ExpectTooLarge(request);
            // The connection must close, showing the transfer stopped reading instead of draining
            // the rest.
            EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s)) << "the reply was stopped";
            rusage after{};
            getrusage(RUSAGE_SELF, &after);
            EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB: memory stays flat";
        } else {
            EXPECT_EQ(request->get_status(), 200);
            EXPECT_EQ(Bytes(request->get_responseBody()).size(), c.size);
        }
    }
}

TEST_F(XmlHttpRequestTest, RepliesPastTheDefaultLimitFailWithoutHoldingThem) {
    // Announced past 4 GiB: refused at the first bytes, without a wrapped size.
    server.Script({.contentLength = (4ull << 30) + 100, .streamedBodySize = 1ull << 40});
    ExpectTooLarge(Send(u"GET", Url("/announced")));

    // Endless without a length: stopped at the limit.
    server.Script({.streamedBodySize = 1ull << 40, .omitContentLength = true});
    IXMLHTTPRequestPtr request = NewRequest();
    // Synchronous open: send throws HRESULT_FROM_WIN32 of the too-large status, and the request
    // reads as failed too.
    request->open(u"GET", Url("/endless"), false);
    EXPECT_EQ(ThrownHResult([&] { request->send(); }), HRESULT_FROM_WIN32(kXmlHttpReplyTooLarge));
    ExpectTooLarge(request);

    // A lowered limit cannot be raised past the default.
    IXMLHTTPReplyLimitPtr(request)->put_maxReplyBytes(~0ull);
    // One byte over kMaxXmlHttpReplyBytes still fails although ~0 was asked for, so an asked limit
    // is capped at the default.
    server.Script({.contentLength = kMaxXmlHttpReplyBytes + 1, .streamedBodySize = 1ull << 40});
    request->open(u"GET", Url("/raised"), true);
    request->send();
    ASSERT_TRUE(WaitDone(request));
    ExpectTooLarge(request);
}

TEST_F(XmlHttpRequestTest, RedirectsAreFollowedOnlyToHttpBoundedAndWithoutCredentials) {
    LoopbackHttpServer other;  // reached as "localhost": another host
    other.SetHandler([](const RecordedHttpRequest&) { return Reply(200, "OK", "other"); });
    const std::string otherUrl = "http://localhost:" + std::to_string(other.Port()) + "/";
    server.SetHandler([&](const RecordedHttpRequest& request) {
        ScriptedHttpReply reply = Reply(302, "Found");
        if (request.target == "/start") {
            reply.headers = {{"Location", "/next"}};
        } else if (request.target == "/ftp") {
            reply.headers = {{"Location", "ftp://127.0.0.1:" + std::to_string(server.Port())}};
        } else if (request.target == "/loop") {
            reply.headers = {{"Location", "/loop"}};
        } else if (request.target == "/away") {
            reply.headers = {{"Location", otherUrl}};
        } else {
            reply = Reply(200, "OK", "arrived");
        }
        return reply;
    });
    IXMLHTTPRequestPtr request = Send(u"GET", Url("/start"));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Text(request->get_responseText()), u"arrived");
    // Both the ftp redirect and the endless /loop end with the same status, 12156.
    EXPECT_EQ(Send(u"GET", Url("/ftp"))->get_status(), 12156);
    EXPECT_EQ(Send(u"GET", Url("/loop"))->get_status(), 12156);
    // /start, /next, /ftp, then /loop once and followed ten times.
    EXPECT_EQ(server.Requests().size(), 2u + 1u + 11u);

    request = NewRequest();
    request->open(u"GET", Url("/away"), true);
    // Authorization set by the caller reaches the first host but is dropped once the redirect
    // leads to another host.
    request->setRequestHeader(u"Authorization", u"Basic dXNlcjpwYXNz");
    request->send();
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(Text(request->get_responseText()), u"other");
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Basic dXNlcjpwYXNz");
    EXPECT_EQ(other.Requests().at(0).HeaderCount("Authorization"), 0u);
}

TEST_F(XmlHttpRequestTest, CredentialsAnswerAChallenge) {
    server.SetHandler([](const RecordedHttpRequest& request) {
        if (request.Header("Authorization") == "Basic dXNlcjpwYXNz") {  // user:pass
            return Reply(200, "OK", "welcome");
        }
        ScriptedHttpReply challenge = Reply(401, "Unauthorized");
        challenge.headers = {{"WWW-Authenticate", "Basic realm=\"records\""}};
        return challenge;
    });
    IXMLHTTPRequestPtr request = NewRequest();
    // Credentials from open go out only after a 401 with a Basic challenge, so the first request
    // has no Authorization and the next one does.
    request->open(u"GET", Url("/"), true, u"user", u"pass");
    request->send();
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(server.Requests().at(0).HeaderCount("Authorization"), 0u)
        << "credentials go out only when asked for";
}

// Without a user and password of its own, a request signs in with those of its URL's user-info
// as UrlUserInfo reads it: an empty user, an empty user and password, a raw "@" in the password,
// escapes decoded.
TEST_F(XmlHttpRequestTest, TheUrlsUserInfoAnswersAChallenge) {
    std::string expected;
    server.SetHandler([&](const RecordedHttpRequest& request) {
        if (request.Header("Authorization") == expected) {
            return Reply(200, "OK", "welcome");
        }
        ScriptedHttpReply challenge = Reply(401, "Unauthorized");
        challenge.headers = {{"WWW-Authenticate", "Basic realm=\"records\""}};
        return challenge;
    });
    // Each user-info form and the Authorization value it must produce; the handler grants 200 only
    // on a match.
    const struct {
        const char* userInfo;
        const char* authorization;
    } cases[] = {
        {"user:pass", "Basic dXNlcjpwYXNz"},
        {":pass", "Basic OnBhc3M="},
        {":", "Basic Og=="},
        {"user:p@ss", "Basic dXNlcjpwQHNz"},
        {"us%65r:p%40ss", "Basic dXNlcjpwQHNz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfo);
        expected = c.authorization;
        // The user-info precedes the @ of the host, and the request target must still be just /x.
        const std::string url = "http://" + std::string(c.userInfo) +
                                "@127.0.0.1:" + std::to_string(server.Port()) + "/x";
        EXPECT_EQ(Send(u"GET", _bstr_t(url.c_str()))->get_status(), 200);
        EXPECT_EQ(server.Requests().back().target, "/x");
    }
}

TEST_F(XmlHttpRequestTest, EnvironmentProxiesServeOtherHostsButNeverLoopback) {
    const std::string proxy = server.Url("");
    // The proxy is the fixture server itself, and an empty no_proxy names no host to exclude.
    setenv("http_proxy", proxy.c_str(), 1);
    setenv("no_proxy", "", 1);
    server.SetHandler([](const RecordedHttpRequest&) { return Reply(200, "OK", "via"); });

    EXPECT_EQ(Send(u"GET", _bstr_t(u"http://records.invalid/x"))->get_status(), 200);
    // A proxied request carries the absolute URL as its target.
    EXPECT_EQ(server.Requests().at(0).target, "http://records.invalid/x") << "sent to the proxy";

    // The proxy now names a host that cannot be reached; a loopback URL bypasses it, so /direct
    // still arrives with a path target.
    setenv("http_proxy", "http://records.invalid:9", 1);
    EXPECT_EQ(Send(u"GET", Url("/direct"))->get_status(), 200);
    EXPECT_EQ(server.Requests().at(1).target, "/direct");
}

TEST_F(XmlHttpRequestTest, SynchronousSendReturnsWhenDone) {
    server.Script(Reply(201, "Created"));
    IXMLHTTPRequestPtr request = NewRequest();
    // With false, send blocks until done, so readyState is already 4 when it returns.
    request->open(u"POST", Url("/"), false);
    request->send(u"x");
    EXPECT_EQ(request->get_readyState(), 4);
    EXPECT_EQ(request->get_status(), 201);

    _bstr_t closedPort;
    {
        LoopbackHttpServer gone;
        closedPort = _bstr_t(gone.Url("/").c_str());
    }
    request->open(u"GET", closedPort, false);
    // A synchronous failure throws HRESULT_FROM_WIN32 of the error and also leaves it as the
    // status, 12029 for a closed port.
    EXPECT_EQ(ThrownHResult([&] { request->send(); }),
              HRESULT_FROM_WIN32(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(request->get_status(), 12029);
}

TEST_F(XmlHttpRequestTest, AbortForgetsTheRequestAndItsConnection) {
    ScriptedHttpReply silent;
    silent.ending = Ending::NoReply;
    server.Script(silent);
    IXMLHTTPRequestPtr request = NewRequest();
    request->open(u"GET", Url("/"), true);
    request->send();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    // abort returns readyState to 0, makes status reads fail with E_PENDING again, and closes the
    // connection.
    request->abort();
    EXPECT_EQ(request->get_readyState(), 0);
    EXPECT_EQ(ThrownHResult([&] { request->get_status(); }), E_PENDING);
    EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s));

    server.Script(Reply(200, "OK"));
    // The same object can be opened and sent again after the abort.
    request->open(u"GET", Url("/again"), true);
    request->send();
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request->get_status(), 200);
}

// A stream of `size` bytes made as they are read (StreamedBodyByte), holding none of them; it
// fails its read at `failAt`, or ends early at `endAt`, when set.
class PatternStream final : public platform::ComObject<IStream> {
public:
    // endAt is clamped to size; failAt and endAt default to ~0, which the reads never reach.
    explicit PatternStream(ULONGLONG size, ULONGLONG failAt = ~0ull, ULONGLONG endAt = ~0ull)
        : size_(size), failAt_(failAt), endAt_(std::min(endAt, size)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<IStream, ISequentialStream>(iid, object);
    }
    // Fails once position_ reaches failAt; otherwise yields up to size bytes, stopping at the
    // lower of endAt and failAt. Example with size 200000 and failAt 70000: a 65536-byte read at 0
    // gives 65536 with S_OK, the next gives 4464 with S_FALSE, and the one after fails.
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
        if (position_ >= failAt_) {
            return STG_E_READFAULT;
        }
        const auto count = static_cast<ULONG>(
            std::min<ULONGLONG>(size, std::min(endAt_, failAt_) - std::min(position_, endAt_)));
        for (ULONG i = 0; i < count; ++i) {
            static_cast<char*>(buffer)[i] = fakeservice::StreamedBodyByte(position_ + i);
        }
        position_ += count;
        *read = count;
        // S_FALSE marks a short read, which is how the end of the stream shows.
        return count < size ? S_FALSE : S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        // position_ is reported back whatever SeekTarget returned.
        const HRESULT hr = platform::SeekTarget(position_, size_, move, origin, position_);
        if (position != nullptr) {
            position->QuadPart = position_;
        }
        return hr;
    }
    HRESULT Stat(STATSTG* stat, DWORD) override {
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // Stat reports the full size even when endAt is lower, so the announced length can exceed
        // what Read delivers.
        stat->cbSize.QuadPart = size_;
        return S_OK;
    }

private:
    ULONGLONG size_;
    ULONGLONG failAt_;
    ULONGLONG endAt_;
    ULONGLONG position_ = 0;
};

_variant_t StreamBody(IStream* stream) {
    // Puts the stream in a VT_UNKNOWN VARIANT; this _variant_t constructor adds its own reference.
    return _variant_t(static_cast<IUnknown*>(stream));
}

TEST_F(XmlHttpRequestTest, AStreamBodyGoesOutWholeFromItsStartOnEverySend) {
    // The 14 bytes include a zero; the false flag makes IStreamPtr take over the reference
    // SHCreateMemStream returns.
    IStreamPtr stream(SHCreateMemStream(reinterpret_cast<const BYTE*>("a\0stream body"), 14),
                      false);
    LARGE_INTEGER middle{};
    middle.QuadPart = 5;
    // Seeking to 5 first checks that the body is still sent from offset 0.
    stream->Seek(middle, STREAM_SEEK_SET, nullptr);
    const _variant_t body = StreamBody(stream);
    Send(u"POST", Url("/first"), body);
    Send(u"PUT", Url("/second"), body);  // a retry sends the same VARIANT again

    const std::vector<RecordedHttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both requests carry all 14 bytes with a Content-Length and without chunking.
    for (const RecordedHttpRequest& request : seen) {
        EXPECT_EQ(request.body, std::string("a\0stream body", 14));
        EXPECT_EQ(request.Header("Content-Length"), "14");
        EXPECT_EQ(request.HeaderCount("Transfer-Encoding"), 0u);
        EXPECT_EQ(request.HeaderCount("Content-Type"), 0u) << "none is made up";
    }
    EXPECT_EQ(seen[1].method, "PUT");
}

TEST_F(XmlHttpRequestTest, AStreamBodyIsSentAgainAfterARedirect) {
    server.SetHandler([](const RecordedHttpRequest& request) {
        // 307 keeps the method and body, so /next must get the same 300000 bytes again, read from
        // the stream's start a second time.
        ScriptedHttpReply reply = Reply(307, "Temporary Redirect");
        reply.headers = {{"Location", "/next"}};
        return request.target == "/next" ? Reply(201, "Created") : reply;
    });
    const IStreamPtr stream(new PatternStream(300'000), false);
    IXMLHTTPRequestPtr request = Send(u"POST", Url("/start"), StreamBody(stream));
    EXPECT_EQ(request->get_status(), 201);
    const std::vector<RecordedHttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].target, "/next");
    EXPECT_EQ(seen[1].body, fakeservice::StreamedBody(300'000));
}

TEST_F(XmlHttpRequestTest, AStreamThatFailsOrEndsEarlyFailsTheTransfer) {
    // A read fault at 70000, a fault on the first read, and a stream ending at 70000 while Stat
    // says 200000 must all end with ERROR_READ_FAULT.
    for (const auto& [failAt, endAt] :
         {std::pair<std::uint64_t, std::uint64_t>{70'000, ~0ull}, {0, ~0ull}, {~0ull, 70'000}}) {
        SCOPED_TRACE(failAt);
        const IStreamPtr stream(new PatternStream(200'000, failAt, endAt), false);
        IXMLHTTPRequestPtr request = Send(u"POST", Url("/"), StreamBody(stream));
        EXPECT_EQ(request->get_status(), static_cast<LONG>(ERROR_READ_FAULT));
    }
    EXPECT_TRUE(server.WaitForOpenConnectionsAtMost(0, 5s));
    // No body is recorded for any of them, so a partial upload was cut off rather than finished as
    // a shorter request.
    for (const RecordedHttpRequest& request : server.Requests()) {
        EXPECT_TRUE(request.body.empty()) << "no short body is taken as a request";
    }
}

TEST_F(XmlHttpRequestTest, AStreamBodyIsNotHeldInMemory) {
    constexpr std::uint64_t kSize = 96ull << 20;  // past the server's limit for kept bodies
    // With this set the server records each body's size and hash instead of its bytes.
    server.CountBodiesOnly(true);
    const IStreamPtr stream(new PatternStream(kSize), false);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    IXMLHTTPRequestPtr request = Send(u"POST", Url("/"), StreamBody(stream));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Nothing was scripted, so 404 comes back; only the upload matters here.
    EXPECT_EQ(request->get_status(), 404);

    const RecordedHttpRequest seen = server.Requests().at(0);
    EXPECT_EQ(seen.bodySize, kSize);
    EXPECT_TRUE(seen.body.empty());
    fakeservice::BodyHasher expected;
    // The expected hash is fed the same StreamedBodyByte pattern in 1 MiB blocks, holding one
    // block at a time.
    for (std::uint64_t offset = 0; offset < kSize; offset += 1 << 20) {
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = fakeservice::StreamedBodyByte(offset + i);
        }
        expected.Add(block);
    }
    EXPECT_EQ(seen.bodyHash, expected.Value());
    // Peak resident growth must stay under 32 MiB while 96 MiB go out.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB";
}

TEST_F(XmlHttpRequestTest, MisuseIsRefused) {
    IXMLHTTPRequestPtr request = NewRequest();
    const auto fails = [&](auto call) { return ThrownHResult(call); };
    // Before open, setting a header or sending is E_UNEXPECTED, and reading the status is
    // E_PENDING.
    EXPECT_EQ(fails([&] { request->setRequestHeader(u"A", u"b"); }), E_UNEXPECTED);
    EXPECT_EQ(fails([&] { request->send(); }), E_UNEXPECTED);
    EXPECT_EQ(fails([&] { request->get_status(); }), E_PENDING);
    // open refuses a non-http scheme, a relative URL, a method holding a space, and the string
    // "yes" as its third argument.
    EXPECT_EQ(fails([&] { request->open(u"GET", u"ftp://127.0.0.1/x"); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->open(u"GET", u"/relative"); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->open(u"GE T", Url("/")); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->open(u"GET", Url("/"), u"yes"); }), E_INVALIDARG);

    request->open(u"GET", Url("/"), true);
    // After open, an empty header name, a value holding CR LF, a number body, a null stream and an
    // object that is no stream are each E_INVALIDARG.
    EXPECT_EQ(fails([&] { request->setRequestHeader(u"", u"b"); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->setRequestHeader(u"A", u"b\r\nX: y"); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->send(_variant_t(42L)); }), E_INVALIDARG);
    EXPECT_EQ(fails([&] { request->send(StreamBody(nullptr)); }), E_INVALIDARG);
    const IXMLHTTPRequestPtr notAStream = NewRequest();
    EXPECT_EQ(fails([&] {
                  request->send(_variant_t(static_cast<IUnknown*>(notAStream.GetInterfacePtr())));
              }),
              E_INVALIDARG);
    // Reading the reply is E_PENDING until it has arrived.
    EXPECT_EQ(fails([&] { request->get_responseText(); }), E_PENDING);
    request->send();
    // Once sent, another send or a new header is E_UNEXPECTED.
    EXPECT_EQ(fails([&] { request->send(); }), E_UNEXPECTED);
    EXPECT_EQ(fails([&] { request->setRequestHeader(u"A", u"b"); }), E_UNEXPECTED);
    EXPECT_TRUE(WaitDone(request));
    EXPECT_EQ(request->get_status(), 404);
}

}  // namespace

namespace {

// An https server (TlsLoopbackServer in front of the fixture's server) with a test CA that
// the transfers trust.
class XmlHttpTlsTest : public XmlHttpRequestTest {
protected:
    // The CA file is trusted by all transfers only for this test and cleared afterwards.
    XmlHttpTlsTest() { platform::HttpTransfer::SetCertificateAuthorities(certificates.CaFile()); }
    ~XmlHttpTlsTest() override { platform::HttpTransfer::SetCertificateAuthorities(""); }

    testsupport::TempDirectory folder;
    // Members are built in declaration order: certificates needs folder, and tls needs the base's
    // server and certificates.
    testsupport::TestCertificates certificates{folder.File("ca.pem")};
    testsupport::TlsLoopbackServer tls{server, certificates};
};

TEST_F(XmlHttpTlsTest, CertificatesAreCheckedAndARedirectNeverDropsTls) {
    const std::string plain = server.Url("/plain");
    const std::string secure = tls.Url("/ok");
    server.SetHandler([&](const RecordedHttpRequest& request) {
        ScriptedHttpReply reply = Reply(302, "Found");
        if (request.target == "/down") {
            reply.headers = {{"Location", plain}};
        } else if (request.target == "/up") {
            reply.headers = {{"Location", secure}};
        } else {
            reply = Reply(200, "OK", "secure");
        }
        return reply;
    });
    IXMLHTTPRequestPtr request = Send(u"GET", _bstr_t(secure.c_str()));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Text(request->get_responseText()), u"secure");
    EXPECT_EQ(Send(u"GET", _bstr_t(tls.Url("/up").c_str()))->get_status(), 200);

    // A redirect from https to http fails with ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR before the
    // plain URL is asked.
    EXPECT_EQ(Send(u"GET", _bstr_t(tls.Url("/down").c_str()))->get_status(),
              static_cast<LONG>(ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR));
    // The count taken here lets the last check show that refused certificates sent no request.
    const size_t seen = server.Requests().size();
    EXPECT_EQ(server.Requests().back().target, "/down") << "the plain address was not asked";

    // A name that the certificate does not hold, and an authority that is not trusted.
    EXPECT_EQ(Send(u"GET", _bstr_t(tls.Url("/ok", "127.0.0.1").c_str()))->get_status(),
              static_cast<LONG>(ERROR_INTERNET_INVALID_CA));
    // Without the trusted CA, even the matching host name fails.
    platform::HttpTransfer::SetCertificateAuthorities("");
    EXPECT_EQ(Send(u"GET", _bstr_t(secure.c_str()))->get_status(),
              static_cast<LONG>(ERROR_INTERNET_INVALID_CA));
    EXPECT_EQ(server.Requests().size(), seen) << "no request went past a refused certificate";
}

// A records server that asks for Negotiate and checks the token it gets with its service key:
// the signed-in user's name, or 401 with the challenge.
ScriptedHttpReply SignedInOrChallenged(const RecordedHttpRequest& request) {
    return testsupport::SignedInOrChallenged(
        request, [](const std::string& client) { return ScriptedHttpReply{.body = client}; });
}

// The fixture's server asks for Negotiate; it is reached as "localhost", the name of the
// service key.
class NegotiateSignInTest : public XmlHttpRequestTest {
protected:
    NegotiateSignInTest() { server.SetHandler(SignedInOrChallenged); }

    // A GET as the program sends it (no user, no password), done.
    IXMLHTTPRequestPtr Get(const std::string& url) { return Send(u"GET", _bstr_t(url.c_str())); }
    static std::string LocalUrl(const LoopbackHttpServer& to, const std::string& target) {
        return "http://localhost:" + std::to_string(to.Port()) + target;
    }
    static std::string Body(IXMLHTTPRequest* request) {
        // responseText is turned back into UTF-8 to compare with std::string values.
        return platform::Utf16ToUtf8(Text(request->get_responseText()));
    }

    testsupport::TempDirectory folder_;
    // Declared after folder_, so the folder exists when the KDC is built on its path.
    testsupport::TestKdc kdc_{folder_.Path()};
};

TEST_F(NegotiateSignInTest, AChallengeIsAnsweredWithTheUsersTicket) {
    // SignIn gets the user a ticket before the request.
    kdc_.SignIn();
    IXMLHTTPRequestPtr request = Get(LocalUrl(server, "/Record/1"));
    EXPECT_EQ(request->get_status(), 200);
    EXPECT_EQ(Body(request), testsupport::TestKdc::kUser);
    const auto seen = server.Requests();
    // Two requests: the first, with no Authorization, draws the challenge, and the second answers
    // it with a Negotiate token.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].HeaderCount("Authorization"), 0u) << "a ticket goes only where asked";
    EXPECT_TRUE(seen[1].Header("Authorization").starts_with("Negotiate "));
}

TEST_F(NegotiateSignInTest, WithoutATicketTheChallengeArrives) {
    IXMLHTTPRequestPtr request = Get(LocalUrl(server, "/"));
    // With no ticket the 401 and its body reach the caller.
    EXPECT_EQ(request->get_status(), 401);
    EXPECT_EQ(Body(request), "sign in");
    for (const RecordedHttpRequest& seen : server.Requests()) {
        EXPECT_EQ(seen.HeaderCount("Authorization"), 0u);
    }
}

TEST_F(NegotiateSignInTest, ARedirectToAnotherHostGetsNoTicket) {
    kdc_.SignIn();
    LoopbackHttpServer start;  // reached as 127.0.0.1, another host than "localhost"
    // start redirects to localhost; since the request began at another host, the followed request
    // gets no ticket and ends with 401.
    start.Script({.status = 302,
                  .reason = "Found",
                  .headers = {{"Location", LocalUrl(server, "/elsewhere")}}});
    IXMLHTTPRequestPtr request = Get(start.Url("/"));
    EXPECT_EQ(request->get_status(), 401);
    ASSERT_FALSE(server.Requests().empty());
    for (const RecordedHttpRequest& seen : server.Requests()) {
        EXPECT_EQ(seen.HeaderCount("Authorization"), 0u);
    }
}

}  // namespace
