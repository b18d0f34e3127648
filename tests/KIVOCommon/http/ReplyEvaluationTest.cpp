/*
 * Drives LSHttpRequest through a scripted fake XML HTTP layer and a fake clock, and checks how
 * CLSBaseWS turns each reply into an outcome. The checks cover which statuses raise LSHttpError
 * and with what message, Retry-After and kept body, and how a health-score header pauses and
 * writes a light-sync end time under settings in a temporary user file. They also cover what reply
 * logging hides, how Content-Length is parsed, what the performance line names, and what LoadXml
 * returns. Evaluate registers a fresh one-reply script and request on each call, so script_ and
 * request_ only ever describe the latest send.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::FakeXmlHttp;
using testsupport::FakeXmlHttpReply;
using testsupport::FakeXmlHttpScript;
using Headers = std::vector<std::pair<std::u16string, std::u16string>>;

// WriteSettings puts this header before its value lines, so callers pass only entries such as a
// dword line.
constexpr char kSettingsHead[] =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane "
    "Vantrel]\n";

// The fifth field of FakeXmlHttpReply is left at 0 for every reply built here.
FakeXmlHttpReply Reply(LONG status, std::u16string statusText, Headers headers = {},
                       std::string body = "") {
    return FakeXmlHttpReply{status, std::move(statusText), std::move(headers), std::move(body), 0};
}

class ReplyEvaluationTest : public ::testing::Test {
protected:
    // Error and diagnostic logging are switched on and FLAGS_v is set to 1, so the LogCapture
    // checks below have lines to find.
    ReplyEvaluationTest() {
        AttachModule(OwnModuleInstance());
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::DiagLoggingEnabled = true;
        FLAGS_v = 1;
    }

    // Sends one request whose every attempt gets `reply`; the error that escapes, if any.
    std::optional<LSHttpError> Evaluate(const FakeXmlHttpReply& reply, bool notFoundIsOk = false) {
        // Replacing script_ before registering it means no reply from an earlier row can answer
        // this request.
        script_ = std::make_shared<FakeXmlHttpScript>();
        script_->replies = {reply};
        FakeXmlHttp::Register(script_);
        // A new request per call keeps headers from a previous row out of the GetContentLength
        // checks, which read request_ after Evaluate returns.
        request_ = std::make_unique<LSHttpRequest>();
        request_->open(u"GET", u"http://server/Record", _variant_t(true), _variant_t(u""),
                       _variant_t(u""));
        // Only LSHttpError is caught, so any other exception type ends the test as a failure.
        try {
            request_->PerformAsyncVariantSend(u"http://server/Record", _variant_t(), nullptr,
                                              notFoundIsOk, true);
        } catch (const LSHttpError& error) {
            // The error is returned by value, so rows can compare its status, message,
            // retryAfterSeconds and responseBody.
            return error;
        }
        return std::nullopt;
    }
    static void WriteSettings(const testsupport::TempRegistry& registry, const std::string& lines) {
        testsupport::TempRegistry::WriteFile(registry.UserFile(), kSettingsHead + lines);
    }
    // The fake clock keeps every earlier sleep, so callers compare this total before and after one
    // Evaluate.
    DWORD SleptMilliseconds() const {
        const auto sleeps = clock_.Sleeps();
        return std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0});
    }
    // Tests read an empty value as "light-sync mode was not entered".
    CStdStr LightSyncEnd() {
        return LSSetting::GetInstance().GetUserString(u"SharepointSync.HealthScoreLightSyncEndTime",
                                                      u"");
    }

    testsupport::TempRegistry registry_;
    testsupport::FakeClock clock_;
    std::shared_ptr<FakeXmlHttpScript> script_;
    std::unique_ptr<LSHttpRequest> request_;
};

// Each row gives the message the reply must produce. The X-MSDAVEXT_Error header is decoded when
// it can be and kept as sent when it cannot. A 500 takes its text from an Error, SOAP fault or
// m:error document. A 400 only takes its text from m:message or m:code. Otherwise the status text
// is used, and the CStdStr fallbacks are used when that is empty or the document gives nothing.
// Retry-After is read as whole seconds: blank, date and negative values give 0, and overflow
// saturates at 0x7FFFFFFF. Only a JSON body is kept in responseBody.
TEST_F(ReplyEvaluationTest, FailedRepliesBecomeHttpErrorsWithTheMostTellingText) {
    const std::u16string json = u"{\"Code\":\"Busy\"}";
    const Headers jsonType = {{u"Content-Type", u"application/json; charset=utf-8"}};
    const struct {
        FakeXmlHttpReply reply;
        bool notFoundIsOk;
        std::optional<std::u16string> message;  // none: the reply is accepted
        LONG retryAfter;
        std::u16string body;
    } cases[] = {
        {Reply(200, u"OK"), false, std::nullopt, 0, u""},
        {Reply(299, u""), false, std::nullopt, 0, u""},
        {Reply(404, u"Not Found"), true, std::nullopt, 0, u""},
        {Reply(404, u"Not Found"), false, u"Not Found", 0, u""},
        // The error header wins over an accepted 404, decoded; undecodable, it is kept as sent.
        {Reply(404, u"Not Found", {{u"X-MSDAVEXT_Error", u"917656%3B%20Access%20denied"}}), true,
         u"917656; Access denied", 0, u""},
        {Reply(409, u"Conflict", {{u"X-MSDAVEXT_Error", u"Locked%zz"}}), false, u"Locked%zz", 0,
         u""},
        {Reply(403, u"Forbidden"), false, u"Forbidden", 0, u""},
        {Reply(403, u""), false, CStdStr(4042u), 0, u""},
        // JSON bodies are kept; Retry-After in whole seconds, 0 when unreadable.
        {Reply(503, u"Service Unavailable",
               {{u"Retry-After", u"120"}, {u"Content-Type", u"application/json; charset=utf-8"}},
               "{\"Code\":\"Busy\"}"),
         false, u"Service Unavailable", 120, json},
        {Reply(503, u"Busy", {{u"Retry-After", u"   "}}), false, u"Busy", 0, u""},
        {Reply(503, u"Busy", {{u"Retry-After", u"Wed, 21 Oct 2015 07:28:00 GMT"}}), false, u"Busy",
         0, u""},
        {Reply(429, u"Slow down", {{u"Retry-After", u"-5"}}), false, u"Slow down", 0, u""},
        {Reply(503, u"Busy", {{u"Retry-After", u"99999999999999999999999"}}), false, u"Busy",
         0x7FFFFFFF, u""},
        {Reply(502, u"Bad Gateway", {{u"Content-Type", u"text/html"}}, "<html/>"), false,
         u"Bad Gateway", 0, u""},
        {Reply(12029, u"Unknown"), false, u"Unknown", 0, u""},
        // 500 and 400 read an XML error document.
        {Reply(500, u"Internal", {},
               "<Error><errorstring>Record locked</errorstring><errorcode>42</errorcode></Error>"),
         false, u"Record locked (42)", 0, u""},
        {Reply(500, u"Internal", {}, "<Error><errorstring>Record locked</errorstring></Error>"),
         false, u"Record locked", 0, u""},
        {Reply(500, u"Internal", {},
               "<s:Envelope><s:Body><s:Fault><faultstring>Bad thing</faultstring></s:Fault>"
               "</s:Body></s:Envelope>"),
         false, u"Bad thing", 0, u""},
        {Reply(500, u"Internal", {},
               "<m:error><m:code>-1</m:code><m:message>OData text</m:message></m:error>"),
         false, u"OData text", 0, u""},
        {Reply(500, u"Internal", jsonType, "{\"Code\":\"Busy\"}"), false, CStdStr(4041u), 0, json},
        {Reply(500, u"Internal"), false, CStdStr(4041u), 0, u""},
        {Reply(400, u"Bad Request", {}, "<m:error><m:message>Field missing</m:message></m:error>"),
         false, u"Field missing", 0, u""},
        {Reply(400, u"Bad Request", {}, "<m:error><m:code>E17</m:code></m:error>"), false, u"E17",
         0, u""},
        {Reply(400, u"Bad Request", {}, "<Error><errorstring>Not here</errorstring></Error>"),
         false, CStdStr(4265u), 0, u""},
        {Reply(400, u"Bad Request"), false, CStdStr(4265u), 0, u""},
    };
    for (const auto& c : cases) {
        const std::optional<LSHttpError> error = Evaluate(c.reply, c.notFoundIsOk);
        // Rows that share a status and an empty body print the same label, so they are told apart
        // by their order.
        const std::string row = std::to_string(c.reply.status) + " " + c.reply.body;
        // ASSERT leaves the test at the first row whose throw/no-throw outcome is wrong, because
        // the checks below dereference the expected message.
        ASSERT_EQ(error.has_value(), c.message.has_value()) << row;
        if (!error) {
            continue;
        }
        EXPECT_EQ(error->status, c.reply.status) << row;
        EXPECT_EQ(error->message, *c.message) << row;
        EXPECT_EQ(error->retryAfterSeconds, c.retryAfter) << row;
        EXPECT_EQ(error->responseBody, c.body) << row;
    }
    // If these fallback texts were empty, the rows that expect them would also pass when the error
    // had no message at all.
    EXPECT_NE(CStdStr(4041u), u"");
    EXPECT_NE(CStdStr(4042u), u"");
    EXPECT_NE(CStdStr(4265u), u"");
}

// A request whose reply has no XML document at all.
class NoDocumentRequest : public ILSHttpRequest {
public:
    MOCK_METHOD(void, SetRecordingName, (const CStdStr&), (override));
    MOCK_METHOD(HRESULT, open,
                (_bstr_t, _bstr_t, const _variant_t&, const _variant_t&, const _variant_t&),
                (override));
    MOCK_METHOD(HRESULT, setRequestHeader, (_bstr_t, _bstr_t), (override));
    MOCK_METHOD(_bstr_t, getResponseHeader, (_bstr_t), (override));
    MOCK_METHOD(_bstr_t, getAllResponseHeaders, (), (override));
    MOCK_METHOD(_bstr_t, getRequestHeader, (_bstr_t), (override));
    MOCK_METHOD(_variant_t, responseBody, (), (override));
    MOCK_METHOD(_variant_t, responseStream, (), (override));
    MOCK_METHOD(_bstr_t, responseText, (), (override));
    // NiceMock returns nullptr here by default, which is what gives the reply no XML document.
    MOCK_METHOD(IDispatch*, responseXML, (), (override));
    MOCK_METHOD(LONG, status, (), (override));
    MOCK_METHOD(_bstr_t, statusText, (), (override));
    MOCK_METHOD(void, PerformAsyncVariantSend,
                (const CStdStr&, const _variant_t&, ILSShutdownInformer*, bool, bool), (override));
};

// Only status() is stubbed, so every other call returns gmock's default value, and
// ThrowErrorMessage has to fall back to the status-specific text.
TEST_F(ReplyEvaluationTest, AnErrorReplyWithoutDocumentKeepsItsStatus) {
    for (LONG status : {400, 500}) {
        ::testing::NiceMock<NoDocumentRequest> request;
        ON_CALL(request, status()).WillByDefault(::testing::Return(status));
        try {
            // ThrowErrorMessage must throw; returning normally reaches FAIL.
            CLSBaseWS::ThrowErrorMessage(request, nullptr, false, true);
            FAIL() << status;
        } catch (const LSHttpError& error) {
            EXPECT_EQ(error.status, status);
            EXPECT_EQ(error.message, CStdStr(status == 500 ? 4041u : 4265u));
        }
    }
}

// The score is trimmed before it is read, so " 10 " counts as 10, while a blank score is ignored
// without a log line. Scores outside 0 to 10 are logged as invalid and ignored. The only pausing
// row comes last, because the end time it writes stays in the registry and would break the
// emptiness check of any row after it.
TEST_F(ReplyEvaluationTest, AHighHealthScoreEntersLightSyncModeAndPauses) {
    const struct {
        const char16_t* score;
        DWORD pause;
        const char* line;
    } cases[] = {
        {u"8", 0, nullptr},
        {u"11", 0, "Invalid health score returned 11"},
        {u"-1", 0, "Invalid health score returned -1"},
        {u"  ", 0, nullptr},
        {u" 10 ", 5000, "Delaying due to healthscore level 10"},
    };
    for (const auto& c : cases) {
        // Each row gets its own capture, so Contains only sees lines from that row.
        testsupport::LogCapture log;
        const DWORD sleptBefore = SleptMilliseconds();
        // 201 is an accepted status, so only the header's side effects are measured.
        EXPECT_FALSE(Evaluate(Reply(201, u"Created", {{u"X-SharePointHealthScore", c.score}})));
        EXPECT_EQ(SleptMilliseconds() - sleptBefore, c.pause) << CStdStr(c.score);
        EXPECT_EQ(LightSyncEnd().empty(), c.pause == 0) << CStdStr(c.score);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
    }
}

// 0000000c is 12, which is above the allowed maximum. The value is logged and not applied, so a
// score of 10 neither sleeps nor writes an end time.
TEST_F(ReplyEvaluationTest, AThresholdAboveTenIsIgnored) {
    WriteSettings(registry_, "\"SharePointSync.HealthScoreThreshold\"=dword:0000000c\n");
    testsupport::LogCapture log;
    EXPECT_FALSE(Evaluate(Reply(200, u"OK", {{u"X-SharePointHealthScore", u"10"}})));
    EXPECT_TRUE(log.Contains("Invalid SharePointSync.HeathScoreThreshold value 12"));
    EXPECT_EQ(SleptMilliseconds(), 0u);
    EXPECT_EQ(LightSyncEnd(), u"");
}

// The old-spelt threshold name set to 3, together with a zero delay, makes a score of 3 enter
// light sync without sleeping.
TEST_F(ReplyEvaluationTest, TheOldThresholdNameGivesTheDefault) {
    WriteSettings(registry_,
                  "\"SharePointSync.HeathScoreThreshold\"=dword:00000003\n"
                  "\"SharePointSync.ThresholdExceededDelayMS\"=dword:00000000\n");
    EXPECT_FALSE(Evaluate(Reply(200, u"OK", {{u"X-SharePointHealthScore", u"3"}})));
    EXPECT_NE(LightSyncEnd(), u"");
    EXPECT_EQ(SleptMilliseconds(), 0u);
}

// The WebServiceResp switch turns on reply logging. Cookie and token header values are replaced by
// [redacted], while WWW-Authenticate is logged as sent.
TEST_F(ReplyEvaluationTest, LoggedRepliesKeepCredentialsOut) {
    WriteSettings(registry_, "\"KIVO.Log.WebServiceResp\"=dword:00000001\n");
    const Headers secrets = {{u"Set-Cookie", u"session=s3cr3t"},
                             {u"X-Auth-Token", u"t0k3n"},
                             {u"WWW-Authenticate", u"Bearer realm=\"x\""},
                             {u"Content-Type", u"text/plain"}};
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(Evaluate(Reply(200, u"OK", secrets, "reply text")));
        EXPECT_TRUE(log.Contains("Set-Cookie: [redacted]"));
        EXPECT_TRUE(log.Contains("X-Auth-Token: [redacted]"));
        EXPECT_TRUE(log.Contains("WWW-Authenticate: Bearer realm=\"x\""));
        EXPECT_TRUE(log.Contains("Content-Type: text/plain"));
        EXPECT_TRUE(log.Contains("reply text"));
        EXPECT_FALSE(log.Contains("s3cr3t"));
        EXPECT_FALSE(log.Contains("t0k3n"));
    }
    {
        testsupport::LogCapture log;
        Headers large = secrets;
        // A declared length of 20971520 bytes (20 MiB) makes the log skip the body but still write
        // the headers.
        large.emplace_back(u"Content-Length", u"20971520");
        EXPECT_FALSE(Evaluate(Reply(200, u"OK", large, "reply text")));
        EXPECT_TRUE(log.Contains("Response too large to log."));
        EXPECT_FALSE(log.Contains("reply text"));
    }
    {
        testsupport::LogCapture log;
        // An error reply is logged through its own path, with headers, the fault text and the
        // whole body, and redaction applies there too.
        EXPECT_TRUE(
            Evaluate(Reply(500, u"Internal", secrets, "<e><faultstring>f</faultstring></e>")));
        EXPECT_TRUE(log.Contains("Headers:"));
        EXPECT_TRUE(log.Contains("Error Response"));
        EXPECT_TRUE(log.Contains("Error is : f: entire contents: "));
        EXPECT_FALSE(log.Contains("s3cr3t"));
        EXPECT_FALSE(log.Contains("t0k3n"));
    }
}

// The length is read as an unsigned 64-bit value: 2^32 + 100 survives, a leading blank is allowed,
// and overflow saturates to all ones. A missing, non-numeric or negative header gives 0.
TEST_F(ReplyEvaluationTest, ContentLengthIs64BitsAndZeroWhenUnreadable) {
    const struct {
        Headers headers;
        ULONGLONG length;
    } cases[] = {
        {{{u"Content-Length", u"1234"}}, 1234},
        {{{u"Content-Length", u"4294967396"}}, 4294967396ull},  // 2^32 + 100
        {{{u"Content-Length", u" 9000000000000000000"}}, 9000000000000000000ull},
        {{{u"Content-Length", u"99999999999999999999999"}}, ~0ull},
        {{}, 0},
        {{{u"Content-Length", u"many"}}, 0},
        {{{u"Content-Length", u"-5"}}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Evaluate(Reply(200, u"OK", c.headers)));
        // request_ still holds the request from the Evaluate just above.
        EXPECT_EQ(CLSBaseWS::GetContentLength(*request_), c.length);
    }
    // The failure is injected after the send, so only this later header read fails, and the length
    // falls back to 0.
    script_->failures["getResponseHeader"] = E_FAIL;
    EXPECT_EQ(CLSBaseWS::GetContentLength(*request_), 0u);
}

// The performance End line carries the elapsed milliseconds and an operation name. The name is the
// last path segment of the SOAPAction header. When the header is missing or empty, the URL is used
// instead, and it is shortened the same way only when it lies under the SOAP namespace.
TEST_F(ReplyEvaluationTest, PerformanceLogNamesTheSoapOperation) {
    LSDiag::PerfLoggingEnabled = true;
    const struct {
        const char16_t* action;  // null: none set
        const char16_t* url;
        std::string ending;
    } cases[] = {
        {u"http://schemas.microsoft.com/sharepoint/soap/GetListItems", u"http://server/Record",
         "|1|WS|GetListItems"},
        {nullptr, u"http://server/Record", "|1|WS|http://server/Record"},
        {u"", u"http://server/Record", "|1|WS|http://server/Record"},
        // The namespace goes from the URL too when that stands for the action.
        {nullptr, u"http://schemas.microsoft.com/sharepoint/soap/Lists", "|1|WS|Lists"},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        auto script = std::make_shared<FakeXmlHttpScript>();
        script->replies = {Reply(200, u"OK")};
        FakeXmlHttp::Register(script);
        std::unique_ptr<ILSHttpRequest> request = std::make_unique<LSHttpRequest>();
        request->open(u"GET", u"http://server/Record", _variant_t(true), _variant_t(u""),
                      _variant_t(u""));
        if (c.action != nullptr) {
            // The SOAPAction header is only set for rows with an action; an empty action is still
            // set, to show that it counts as none.
            request->setRequestHeader(u"SOAPAction", c.action);
        }
        CLSBaseWS::PerformAsyncVariantSend(request, c.url, _variant_t(), nullptr);
        // One idle pass of 50 ms on the virtual clock.
        EXPECT_TRUE(log.Contains("|CLSBaseWS::PerformAsyncVariantSend|PERF|End|50" + c.ending))
            << c.ending;
    }
}

// Well-formed text yields a document that can be queried. Empty or unclosed text still yields a
// non-null document, but one in which //a matches nothing.
TEST_F(ReplyEvaluationTest, LoadXmlMakesADocumentEvenOfBadText) {
    const IXMLDOMDocument2Ptr document = CLSBaseWS::LoadXml(u"<a><b>text</b></a>");
    ASSERT_TRUE(document);
    EXPECT_EQ(CStdStr(document->selectSingleNode(u"//b")->get_text()), u"text");
    for (const char16_t* text : {u"", u"<a>"}) {
        const IXMLDOMDocument2Ptr empty = CLSBaseWS::LoadXml(text);
        ASSERT_TRUE(empty) << CStdStr(text);
        EXPECT_FALSE(empty->selectSingleNode(u"//a")) << CStdStr(text);
    }
}

}  // namespace
