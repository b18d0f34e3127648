/*
 * Exercises the filter's two CallServiceApi overloads against the fake service that HprmFilterTest
 * runs; the tests use its service_, informer_ and log_. The reading overload sends a GET and
 * parses the reply into a Json::Value. The sending overload takes a method, body and content mode,
 * and leaves its request object in request_, so a test can afterwards read its status or pass it
 * to ExtractHPRMJsonErrorFromResponse. Tests script the fake with Fail, naming the endpoint a URL
 * maps to (ReadObject for a Record read), then check the logged requests, the result code, the
 * output value and the log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <numeric>
#include <string>

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/com/ComError.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::HprmFilterTest;

class ServiceApiClientTest : public HprmFilterTest {
protected:
    // Seeds the fake's model so that sample_.document names a record DocumentUrl can read; the
    // tests later check that this uri is above 2^32.
    ServiceApiClientTest() { sample_ = fakeservice::SeedSample(*service_.Model()); }

    // The URL that reads the sample document's title.
    CStdStr DocumentUrl() const {
        // std::to_string keeps the 64-bit uri exact in the path. The query asks for the title
        // only, as JSON, and the fake serves it through its ReadObject endpoint.
        return CStdStr(service_.Url("Record/" + std::to_string(sample_.document) +
                                    "?properties=RecordTitle&format=json"));
    }

    // The reading overload on `url`.
    HRESULT Read(const CStdStr& url, Json::Value& value) {
        Json::Reader reader;
        return KIVOHPRMSyncFilterImpl::CallServiceApi(url, value, reader, informer_);
    }

    // The sending overload on `url`, keeping the request for the test.
    HRESULT Send(const CStdStr& method, const CStdStr& url, const _variant_t& body,
                 ServiceApiContentMode mode, const CStdStr& boundary = CStdStr()) {
        // request_ receives the request object the call made. It stays null if the call throws
        // before making one, as the multipart test checks.
        return KIVOHPRMSyncFilterImpl::CallServiceApi(request_, method, url, body, mode, informer_,
                                                      boundary);
    }

    // Expects exactly one logged request. When there is none it returns an empty request, so the
    // checks that follow fail instead of reading past an empty list.
    FakeServiceRequest OnlyRequest() const {
        const auto requests = service_.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? FakeServiceRequest() : requests.front();
    }

    fakeservice::FakeSample sample_;
    std::unique_ptr<ILSHttpRequest> request_;
};

// Posts to an endpoint the fake does not know, so each case answers E_FAIL with status 404, yet
// the request still arrives with its headers. Mode 0 is multipart and puts the given boundary into
// Content-Type; two different boundaries show it is the given one. Mode 1 sends JSON, and mode 2
// sends a form-urlencoded body with a browser-style Accept list. Mode 5, outside these, gets JSON
// headers and leaves its boundary out.
TEST_F(ServiceApiClientTest, EachContentModeSendsItsHeaders) {
    constexpr const char* kJson = "application/json";
    const struct {
        LONG mode;
        const char* accept;
        const char* contentType;
        const char16_t* boundary;  // of a multipart body
    } cases[] = {
        {0, kJson, "multipart/form-data; boundary=----WebKitFormBoundaryPuwQeHmKmwYupPJ9",
         u"----WebKitFormBoundaryPuwQeHmKmwYupPJ9"},
        {0, kJson, "multipart/form-data; boundary=----WebKitFormBoundaryA1b2C3d4E5f6G7h8",
         u"----WebKitFormBoundaryA1b2C3d4E5f6G7h8"},
        {1, kJson, kJson, u""},
        {2, "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
         "application/x-www-form-urlencoded", u""},
        {5, kJson, kJson, u"ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Cleared per case so OnlyRequest sees this case's request alone.
        service_.ClearRequests();
        EXPECT_EQ(Send(u"POST", CStdStr(service_.Url("NoSuchEndpoint")), _variant_t(u"Title=x"),
                       static_cast<ServiceApiContentMode>(c.mode), c.boundary),
                  E_FAIL);
        const FakeServiceRequest sent = OnlyRequest();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.body, "Title=x");
        EXPECT_EQ(sent.Header("Accept"), c.accept);
        EXPECT_EQ(sent.Header("Content-Type"), c.contentType);
        ASSERT_TRUE(request_);
        EXPECT_EQ(request_->status(), 404);
    }
}

// Multipart needs a boundary. With the default empty one, the call throws a bare E_INVALIDARG
// before any request object exists, so request_ stays null and the fake sees nothing.
TEST_F(ServiceApiClientTest, AMultipartRequestWithoutABoundaryIsRefusedBeforeOpening) {
    EXPECT_EQ(ThrownBareHResult([&] {
                  Send(u"POST", CStdStr(service_.Url("Record")), _variant_t(u"x"),
                       ServiceApiContentMode::Multipart);
              }),
              E_INVALIDARG);
    EXPECT_FALSE(request_);
    EXPECT_TRUE(service_.Requests().empty());
}

// A Record read arrives at the fake as a GET with an empty body and JSON Accept and Content-Type
// headers. Its reply holds one result whose uri, above 2^32, comes back whole through GetJsonInt.
TEST_F(ServiceApiClientTest, TheReadingOverloadGetsAndParses) {
    Json::Value reply;
    ASSERT_EQ(Read(DocumentUrl(), reply), S_OK);

    const FakeServiceRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.endpoint, "ReadObject");
    EXPECT_EQ(sent.Query("properties"), "RecordTitle");
    EXPECT_EQ(sent.Header("Accept"), "application/json");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");

    const Json::Value& results = JsonMember(reply, "Results");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(GetJsonInt(results[0], "Uri", 0), sample_.document);
    EXPECT_GT(sample_.document, 4294967296LL);
    EXPECT_EQ(GetJsonWString(results[0]["RecordTitle"], "Value"), u"Budget");
    EXPECT_FALSE(JsonMember(reply, "HasMoreItems").asBool());
}

// Each failure answers E_FAIL, leaves the output value as it was and logs an Error line. A
// Response line is logged only when the reply has a body. The unknown uri 4294967295 gets the
// fake's JSON ResponseStatus reply, and the 500 with text gets that text; the bare 404 and 500
// replies log none.
TEST_F(ServiceApiClientTest, HttpFailuresAnswerEFailWithTheErrorAndTheReplyLogged) {
    const std::string kSite = "KIVOHPRMSyncFilterImpl::CallServiceApi";
    const struct {
        const char* name;
        std::optional<FakeFailure> failure;  // unset: an unknown record
        std::string responseLine;            // empty: no ":Response : " line
    } cases[] = {
        {"unknown record", std::nullopt, ":Response : {\"ResponseStatus\""},
        {"404 without body", FakeFailure{.status = 404}, ""},
        {"500 without body", FakeFailure{.status = 500}, ""},
        {"500 with body",
         FakeFailure{.status = 500, .body = "database offline", .contentType = "text/plain"},
         ":Response : database offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case, so one case's lines cannot satisfy the next.
        testsupport::LogCapture log;
        CStdStr url = DocumentUrl();
        if (c.failure) {
            service_.Fail("ReadObject", *c.failure);
        } else {
            url = CStdStr(service_.Url("Record/4294967295?properties=RecordTitle&format=json"));
        }
        Json::Value reply("unchanged");
        EXPECT_EQ(Read(url, reply), E_FAIL);
        EXPECT_EQ(reply, Json::Value("unchanged"));
        EXPECT_TRUE(log.Contains(kSite + ":Error : "));
        EXPECT_EQ(log.Contains(kSite + ":Response : "), !c.responseLine.empty());
        if (!c.responseLine.empty()) {
            EXPECT_TRUE(log.Contains(kSite + c.responseLine));
        }
    }
}

// A 200 reply that does not parse still fails, and both its body and the reader's error are
// logged.
TEST_F(ServiceApiClientTest, AReplyThatIsNotJsonIsLoggedAndFails) {
    service_.Fail(
        "ReadObject",
        FakeFailure{.status = 200, .body = "<html>Sign in</html>", .contentType = "text/html"});
    Json::Value reply;
    EXPECT_EQ(Read(DocumentUrl(), reply), E_FAIL);
    EXPECT_TRUE(log_.Contains("<html>Sign in</html>"));
    EXPECT_TRUE(log_.Contains("Reader error:\n"));
}

// A top-level array is valid JSON and answers S_OK. A caller looking for Results gets null from
// FindJsonMember, not an error.
TEST_F(ServiceApiClientTest, AnEmptyArrayParsesAndHoldsNoResults) {
    service_.Fail("ReadObject", FakeFailure{.status = 200, .body = "[]"});
    Json::Value reply;
    ASSERT_EQ(Read(DocumentUrl(), reply), S_OK);
    EXPECT_TRUE(reply.isArray());
    EXPECT_EQ(FindJsonMember(reply, "Results"), nullptr);
}

// The reply text is read whole: a NUL inside it does not end it.
TEST_F(ServiceApiClientTest, AReplyIsParsedWholePastANul) {
    using namespace std::string_literals;
    // The std::string literal keeps the NUL and the bytes after it, which a C string would drop.
    service_.Fail("ReadObject", FakeFailure{.status = 200,
                                            .body = "{\"k\": \"a\0b\", \"n\": 1}"s,
                                            .contentType = "application/json"});
    Json::Value reply;
    ASSERT_EQ(Read(DocumentUrl(), reply), S_OK);
    EXPECT_EQ(reply["k"].asString(), "a\0b"s);
    EXPECT_EQ(reply["n"].asInt(), 1);
}

// A reply is read as its text: by its byte-order mark, else its charset, else as UTF-8, where
// bytes that are no UTF-8 read as "?".
TEST_F(ServiceApiClientTest, AReplyIsReadInItsCharset) {
    // The four cases: UTF-8 read plainly; UTF-8 after a byte-order mark, which is not part of the
    // text; a Latin-1 byte read by the declared charset; and an invalid UTF-8 byte read as a
    // question mark.
    const struct {
        std::string body;
        std::string contentType;
        std::u16string text;
    } cases[] = {
        {"{\"k\": \"\xC3\xBC\"}", "application/json", u"\u00fc"},
        {"\xEF\xBB\xBF{\"k\": \"\xC3\xBC\"}", "application/json", u"\u00fc"},
        {"{\"k\": \"\xFC\"}", "application/json; charset=ISO-8859-1", u"\u00fc"},
        {"{\"k\": \"a\xFF\"}", "application/json", u"a?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service_.Fail("ReadObject",
                      FakeFailure{.status = 200, .body = c.body, .contentType = c.contentType});
        Json::Value reply;
        ASSERT_EQ(Read(DocumentUrl(), reply), S_OK);
        EXPECT_EQ(GetJsonWString(reply, "k"), c.text);
    }
}

// A reply that a page of records never needs is stopped as it arrives, not held and parsed.
TEST_F(ServiceApiClientTest, AReplyPastTheServiceLimitFailsAsItArrives) {
    // The server announces one byte over 64 MiB, (64 << 20) + 1, and would stream up to 1 << 40
    // bytes. The read fails with Reply too large, and the log holds no reader error.
    fakeservice::LoopbackHttpServer server;
    server.Script({.contentLength = (64u << 20) + 1, .streamedBodySize = 1ull << 40});
    Json::Value reply;
    EXPECT_EQ(Read(CStdStr(server.Url("/Record")), reply), E_FAIL);
    EXPECT_TRUE(log_.Contains("Reply too large"));
    EXPECT_FALSE(log_.Contains("Reader error"));
}

// FakeXmlHttp replaces the request object with a scripted one whose open fails. That failure
// leaves the call as a thrown _com_error, not a returned code. The one object made is released
// without sending, and the fake service sees no request.
TEST_F(ServiceApiClientTest, AFailingOpenReachesTheCallerAndNothingIsSent) {
    auto script = std::make_shared<testsupport::FakeXmlHttpScript>();
    script->failures["open"] = E_ACCESSDENIED;
    testsupport::FakeXmlHttp::Register(script);
    Json::Value reply;
    try {
        Read(DocumentUrl(), reply);
        ADD_FAILURE() << "no exception";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), E_ACCESSDENIED);
    }
    ASSERT_EQ(script->objects.size(), 1u);
    EXPECT_TRUE(script->objects[0]->sentBodies.empty());
    EXPECT_TRUE(script->objects[0]->released);
    EXPECT_TRUE(service_.Requests().empty());
}

// The reply is delayed 20 seconds while the informer is set to report shutdown after 3. The wait
// is cut short, to well under 10 seconds, and the abort is logged as a caught HRESULT before the
// call answers E_FAIL.
TEST_F(ServiceApiClientTest, AShutdownDuringADelayedReplyAnswersEFail) {
    service_.Fail("ReadObject", FakeFailure{.delay = std::chrono::seconds(20)});
    informer_->ShutdownAfter(3);
    const auto start = std::chrono::steady_clock::now();
    Json::Value reply;
    EXPECT_EQ(Read(DocumentUrl(), reply), E_FAIL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(log_.Contains("Caught HRESULT at interface"));
    EXPECT_TRUE(log_.Contains("80004004"));  // E_ABORT
}

// The guard maps a thrown success code to that code; the send failed all the same.
TEST_F(ServiceApiClientTest, AnExceptionThatMapsToSuccessStillFailsTheSend) {
    // While the delayed reply is awaited, the informer's question callback throws S_FALSE. The
    // catch maps it to that success code, yet the call still answers E_FAIL and leaves the value
    // untouched.
    service_.Fail("ReadObject", FakeFailure{.delay = std::chrono::seconds(20)});
    informer_->OnQuestion([] { throw S_FALSE; });
    Json::Value reply("unchanged");
    EXPECT_EQ(Read(DocumentUrl(), reply), E_FAIL);
    EXPECT_EQ(reply, Json::Value("unchanged"));
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::CallServiceApi: Caught HRESULT"));
}

// FakeClock records sleeps instead of waiting. A 503 with Retry-After 7 is waited out and asked
// again: there are two requests, and the sleeps sum to 7000 milliseconds however they are split.
TEST_F(ServiceApiClientTest, ABusyServerIsWaitedForAndAskedAgain) {
    testsupport::FakeClock clock;
    service_.Fail("ReadObject", FakeFailure{.status = 503, .retryAfterSeconds = 7});
    Json::Value reply;
    ASSERT_EQ(Read(DocumentUrl(), reply), S_OK);
    EXPECT_EQ(JsonMember(reply, "Results").size(), 1u);
    EXPECT_EQ(service_.Requests().size(), 2u);
    const auto sleeps = clock.Sleeps();
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0}), 7000u);
}

// The HPRM error texts of failed posts, by the reply the server sends.
TEST_F(ServiceApiClientTest, TheHprmErrorTextComesFromAJsonErrorReply) {
    // An ErrorCode that is a non-empty string prefixes the Message, giving E1: Bad. A missing,
    // numeric or empty code gives the Message alone, and a non-string Message leaves E1: with
    // nothing after it. The content type is matched ignoring case. A non-JSON content type, a body
    // that does not parse, or a missing ResponseStatus object each give empty text.
    constexpr const char* kJson = "application/json; charset=utf-8";
    const struct {
        const char* contentType;
        const char* body;
        const char16_t* text;
    } cases[] = {
        {kJson, R"({"ResponseStatus": {"ErrorCode": "E1", "Message": "Bad"}})", u"E1: Bad"},
        {kJson, R"({"ResponseStatus": {"Message": "Bad"}})", u"Bad"},
        {kJson, R"({"ResponseStatus": {"ErrorCode": 17, "Message": "Bad"}})", u"Bad"},
        {kJson, R"({"ResponseStatus": {"ErrorCode": "", "Message": "Bad"}})", u"Bad"},
        {kJson, R"({"ResponseStatus": {"ErrorCode": "E1"}})", u"E1: "},
        {kJson, R"({"ResponseStatus": {"ErrorCode": "E1", "Message": 5}})", u"E1: "},
        {"Application/JSON; Charset=UTF-8", R"({"ResponseStatus": {"Message": "Bad"}})", u"Bad"},
        {"text/html", R"({"ResponseStatus": {"Message": "Bad"}})", u""},
        {"", R"({"ResponseStatus": {"Message": "Bad"}})", u""},
        {kJson, "not json", u""},
        {kJson, "[]", u""},
        {kJson, R"({"ResponseStatus": []})", u""},
        {kJson, R"({"Results": []})", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        service_.Fail("ReadObject",
                      FakeFailure{.status = 500, .body = c.body, .contentType = c.contentType});
        EXPECT_EQ(Send(u"GET", DocumentUrl(), _variant_t(u""), ServiceApiContentMode::Json),
                  E_FAIL);
        EXPECT_EQ(KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request_), c.text);
    }
    // The body that did not parse is logged under the Response heading.
    EXPECT_TRUE(log_.Contains("Response:\nnot json"));
    // A null request gives empty text rather than failing.
    EXPECT_EQ(KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(nullptr), u"");
}

}  // namespace
