#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "KIVOCommon/http/LSHttpRequestRecorder.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/net/UrlUserInfo.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingSettings.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::ScriptedHttpReply;

constexpr char kRecord[] = "\"Mock.ILSHttpRequest\"=dword:00000001";
constexpr char kReplay[] = "\"Mock.ILSHttpRequest\"=dword:00000002";
constexpr char kName[] = "\"Mock.ILSHttpRequest.Config\"=\"Run 1\"";

struct Exchange {
    const char16_t* method;
    std::string target;
    bool notFoundIsOk = false;
    std::u16string soapAction = u"";
};

std::string WideToUtf8(const _bstr_t& text) {
    std::ostringstream out;
    out << text;
    return out.str();
}

// What a caller sees of one exchange: the reply's status, text, a header and body, or the
// HTTP error that the send threw.
std::string OutcomeOf(ILSHttpRequest& request) {
    return std::to_string(request.status()) + " " + WideToUtf8(request.statusText()) +
           " | type=" + WideToUtf8(request.getResponseHeader(u"Content-Type")) + " | " +
           WideToUtf8(request.responseText());
}

class RecorderTest : public ::testing::Test {
protected:
    RecorderTest() {
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::IsTestHost = true;
    }

    // Runs the exchanges through requests from the factory against `url`.
    std::vector<std::string> Run(const std::vector<Exchange>& exchanges, const std::string& url) {
        std::vector<std::string> outcomes;
        for (const Exchange& exchange : exchanges) {
            const std::unique_ptr<ILSHttpRequest> request = CLSBaseWS::CreateHttpRequest();
            const CStdStr target(url + exchange.target);
            request->open(exchange.method, target.c_str(), _variant_t(true), _variant_t(u""),
                          _variant_t(u""));
            if (!exchange.soapAction.empty()) {
                request->setRequestHeader(u"SOAPAction", exchange.soapAction.c_str());
            }
            try {
                request->PerformAsyncVariantSend(target, _variant_t(u"body"), nullptr,
                                                 exchange.notFoundIsOk, false);
                outcomes.push_back(OutcomeOf(*request));
            } catch (const LSHttpError& error) {
                outcomes.push_back("error " + std::to_string(error.status) + " " +
                                   WideToUtf8(_bstr_t(error.message.c_str())));
            }
        }
        return outcomes;
    }

    testsupport::RecordingSettings settings_{kRecord, kName};
    testsupport::LogCapture log_;
};

TEST_F(RecorderTest, ARecordedRunReplaysWithoutTheServer) {
    const std::vector<Exchange> exchanges = {
        {u"GET", "/Record/1?page=1"},
        {u"POST", "/Record"},
        {u"GET", "/Record/missing", true},  // recorded as the error it is without notFoundIsOk
        {u"GET", "/Record/locked"},
        {u"POST", "/Lists.asmx", false, u"http://schemas.example.com/soap/GetListItems"},
    };
    std::vector<std::string> recorded;
    std::string url;
    {
        LoopbackHttpServer server;
        const struct {
            int status;
            std::string reason;
            std::vector<std::pair<std::string, std::string>> headers;
            std::string body;
        } replies[] = {
            {200,
             "OK",
             {{"Content-Type", "application/json"}, {"Set-Cookie", "s=secret"}},
             "{\"Results\":[]}"},
            {201, "Created", {{"Content-Type", "application/json"}}, "{\"Uri\":7}"},
            {404, "Not Found", {}, ""},
            {403, "Forbidden", {}, "locked"},
            {200, "OK", {{"Content-Type", "text/xml"}}, "<r/>"},
        };
        for (const auto& scripted : replies) {
            ScriptedHttpReply reply;
            reply.status = scripted.status;
            reply.reason = scripted.reason;
            reply.headers = scripted.headers;
            reply.body = scripted.body;
            server.Script(reply);
        }
        url = server.Url("");
        recorded = Run(exchanges, url);
        EXPECT_EQ(server.Requests().size(), exchanges.size());
    }
    EXPECT_EQ(recorded[0], "200 OK | type=application/json | {\"Results\":[]}");
    EXPECT_EQ(recorded[2], "error 404 Not Found");
    EXPECT_EQ(recorded[3], "error 403 Forbidden");

    const std::string folder = settings_.File("Run_1");
    EXPECT_EQ(testsupport::NamesIn(folder),
              (std::set<std::string>{
                  "KIVOCommon_tests_000001_req_GET_1.txt", "KIVOCommon_tests_000001_res_GET_1.txt",
                  "KIVOCommon_tests_000002_req_POST_.txt", "KIVOCommon_tests_000002_res_POST_.txt",
                  "KIVOCommon_tests_000003_req_GET_missing.txt",
                  "KIVOCommon_tests_000003_res_GET_missing.txt",
                  "KIVOCommon_tests_000004_req_GET_locked.txt",
                  "KIVOCommon_tests_000004_res_GET_locked.txt",
                  "KIVOCommon_tests_000005_req_POST_GetListItems.txt",
                  "KIVOCommon_tests_000005_res_POST_GetListItems.txt"}));
    const std::string first =
        testsupport::TempRegistry::ReadFile(folder + "/KIVOCommon_tests_000001_res_GET_1.txt");
    EXPECT_NE(first.find("Set-Cookie: [redacted]\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("secret"), std::string::npos);

    // A new run from the files alone: the numbering starts again as in a new process.
    LSHttpRequestMocks::RequestSequenceNumber = 0;
    settings_.Write({kReplay, kName});
    EXPECT_EQ(Run(exchanges, url), recorded);

    // One request more shifts every later number, and the first mismatch fails.
    LSHttpRequestMocks::RequestSequenceNumber = 0;
    std::vector<Exchange> shifted = exchanges;
    shifted.insert(shifted.begin() + 1, Exchange{u"POST", "/Record?draft=1"});
    EXPECT_EQ(ThrownBareHResult([&] { Run(shifted, url); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("Expected request not found can't replay request from recording"));
}

TEST_F(RecorderTest, CredentialsInTheUrlReachNeitherTheFilesNorTheLog) {
    LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    LoopbackHttpServer server;
    server.Script(ScriptedHttpReply{.body = "one"});
    const std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port());
    const std::vector<Exchange> exchanges = {{u"GET", "/Record/1"}};
    EXPECT_EQ(Run(exchanges, url), std::vector<std::string>{"200 OK | type= | one"});

    const std::string request = testsupport::TempRegistry::ReadFile(
        settings_.File("Run_1") + "/KIVOCommon_tests_000001_req_GET_1.txt");
    EXPECT_EQ(request, "GET\nhttp://[redacted]@127.0.0.1:" + std::to_string(server.Port()) +
                           "/Record/1\n\n");
    // Each line as the library logs it (RedactedLogLine).
    bool sent = false;
    for (const auto& line : log_.Lines()) {
        const std::string logged = platform::RedactUrlUserInfo(line.text);
        sent = sent || logged.find("Sending http://[redacted]@127.0.0.1:") != std::string::npos;
        EXPECT_EQ(logged.find("secret"), std::string::npos) << line.text;
    }
    EXPECT_TRUE(sent);

    LSHttpRequestMocks::RequestSequenceNumber = 0;
    settings_.Write({kReplay, kName});
    EXPECT_EQ(Run(exchanges, url), std::vector<std::string>{"200 OK | type= | one"});
}

TEST_F(RecorderTest, AStatus1223IsRecordedAsItCame) {
    auto script = std::make_shared<testsupport::FakeXmlHttpScript>();
    testsupport::FakeXmlHttpReply reply;
    reply.status = 1223;
    reply.statusText = u"No Content";
    reply.headers = {{u"X-Id", u"9"}};
    script->replies.push_back(reply);
    testsupport::FakeXmlHttp::Register(script);

    const std::vector<Exchange> exchanges = {{u"DELETE", "/Record/9"}};
    EXPECT_EQ(Run(exchanges, "http://h"), std::vector<std::string>{"204 No Content | type= | "});
    LSHttpRequestMocks::RequestSequenceNumber = 0;
    settings_.Write({kReplay, kName});
    EXPECT_EQ(Run(exchanges, "http://h"), std::vector<std::string>{"1223 No Content | type= | "});
}

TEST_F(RecorderTest, RequestHeadersAreLookedUpByExactName) {
    LSHttpRequestMocks::LSHttpRequestRecorder recorder;
    recorder.open(u"POST", u"http://h/x", _variant_t(true), _variant_t(u""), _variant_t(u""));
    recorder.setRequestHeader(u"SOAPAction", u"urn:a/GetListItems");
    EXPECT_TRUE(!recorder.getRequestHeader(u"soapaction"));
    EXPECT_EQ(CStdStr(recorder.getRequestHeader(u"SOAPAction")), u"urn:a/GetListItems");
    EXPECT_EQ(recorder.CurrentRequest().soapAction, u"GetListItems");
}

TEST_F(RecorderTest, TheFactoryMakesTheRequestThatTheModeAsks) {
    EXPECT_NE(dynamic_cast<LSHttpRequestMocks::LSHttpRequestRecorder*>(
                  CLSBaseWS::CreateHttpRequest().get()),
              nullptr);
    settings_.Write({kReplay});
    EXPECT_NE(dynamic_cast<LSHttpRequestMocks::LSHttpRequestPlayback*>(
                  CLSBaseWS::CreateHttpRequest().get()),
              nullptr);
    LSDiag::IsTestHost = false;
    const std::unique_ptr<ILSHttpRequest> request = CLSBaseWS::CreateHttpRequest();
    EXPECT_NE(dynamic_cast<LSHttpRequest*>(request.get()), nullptr);
    EXPECT_EQ(dynamic_cast<LSHttpRequestMocks::LSHttpRequestRecorder*>(request.get()), nullptr);
}

}  // namespace
