/*
 * Drives CLSBaseWS::DownloadFile against a loopback HTTP server and checks the file it writes, the
 * ETag it hands back, the calls it makes on a shutdown informer, its retries after busy replies
 * and its size limit. The fixture gives each test a temporary registry, folder and log capture
 * plus a scripted server. Tests script the replies first and then call Download, which turns each
 * way DownloadFile can end into one DownloadOutcome. XmlHttpDownloadTest turns on the
 * Mock.ILSHttpRequest setting outside a test host, so the same downloads go through a request
 * object with a 1 MiB limit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSWinInetBase.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeXmlHttp.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using fakeservice::ScriptedHttpReply;
using testsupport::TempRegistry;
using testsupport::TestShutdownInformer;
using Ending = ScriptedHttpReply::Ending;
using namespace std::chrono_literals;

// 1 << 20 is 1048576 bytes. Because it is a ULONGLONG, products such as 4096 * kMiB are computed
// in 64 bits and reach 4294967296 without wrapping.
constexpr ULONGLONG kMiB = 1 << 20;

// How a download ended: the returned path, or what it threw.
struct DownloadOutcome {
    // Set only when DownloadFile returns normally. Each other field is set by one catch branch in
    // Download, so a test reads the field that matches how the call ended.
    std::optional<CStdStr> path;
    std::optional<LSHttpError> httpError;
    HRESULT hr = S_OK;
    bool engineTooLarge = false;  // LSWinInetNS::LSFileTooLargeForDownload
    bool replyTooLarge = false;   // CLSBaseWS::LS_FILE_TOO_LARGE_TO_DOWNLOAD
};

class DownloadFileTest : public ::testing::Test {
protected:
    DownloadFileTest() {
        AttachModule(OwnModuleInstance());
        // Error logging is switched on so that tests can look for failure lines in log_.
        LSDiag::ErrorLoggingEnabled = true;
    }
    // Balances the TestShutdownInformer::Create() in the member initializer below.
    ~DownloadFileTest() override { informer_->Release(); }

    void Settings(std::initializer_list<std::string_view> values) {
        // Writes the given registry lines as the temporary registry's user settings.
        // MaxFileSizeToDownloadMb is read from here, as the limit tests show.
        TempRegistry::WriteFile(registry_.UserFile(), testsupport::UserSettings(values));
    }
    // DownloadFile of `target` on the loopback server into the test's file.
    DownloadOutcome Download(const std::string& target, bool utf8ContentType = false,
                             bool addCacheBuster = false, bool urlEncode = false) {
        DownloadOutcome outcome;
        // An exception of any type not caught below escapes and fails the test. A new kind of
        // failure therefore needs a branch here and a field in DownloadOutcome.
        try {
            // The returned path can differ from path_, because an empty path_ makes DownloadFile
            // choose a temporary file. etag_ is passed by address and is filled in on success.
            outcome.path =
                CLSBaseWS::DownloadFile(CStdStr(server_.Url(target)), path_, label_, &etag_,
                                        ILSShutdownInformerPtr(informer_), utf8ContentType,
                                        addCacheBuster, urlEncode, false, false);
        } catch (const LSHttpError& error) {
            outcome.httpError = error;
        } catch (HRESULT hr) {
            // HRESULTs are thrown as plain values, for example E_ABORT on shutdown and
            // E_INVALIDARG when the file cannot be opened.
            outcome.hr = hr;
        } catch (const LSWinInetNS::LSFileTooLargeForDownload&) {
            outcome.engineTooLarge = true;
        } catch (const CLSBaseWS::LS_FILE_TOO_LARGE_TO_DOWNLOAD&) {
            outcome.replyTooLarge = true;
        }
        return outcome;
    }
    std::string Content(const CStdStr& path) const {
        // Reads the file as raw bytes with no newline conversion, so contents and sizes compare
        // exactly.
        std::ifstream file(platform::Utf16ToUtf8(path), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    size_t Count(const std::string& call) const {
        const auto& calls = informer_->Calls();
        // Counts only entries equal to `call`, so "BeginDelay 7000" does not also count
        // "BeginDelay 70000".
        return std::count(calls.begin(), calls.end(), call);
    }

    TempRegistry registry_;
    testsupport::TempDirectory folder_;
    testsupport::LogCapture log_;
    fakeservice::LoopbackHttpServer server_;
    TestShutdownInformer* informer_ = TestShutdownInformer::Create();
    // Members are built in declaration order, so folder_ already exists when this initializer asks
    // it for a file name. Moving path_ above folder_ would use an unbuilt member.
    CStdStr path_ = CStdStr(folder_.WideFile("doc.pdf"));
    CStdStr label_ = u"doc.pdf";
    CStdStr etag_;
};

TEST_F(DownloadFileTest, WritesTheFileReportsProgressAndTrimsTheEtag) {
    // The ETag arrives with spaces and quotes around it, and DownloadFile strips both to leave
    // abc.
    server_.Script({.headers = {{"ETag", " \"abc\" "}}, .body = "document"});
    // Passing true asks for a UTF-8 content type, which shows up as the request header
    // Content-Type "charset=utf-8".
    const DownloadOutcome outcome = Download("/Record/7/file/document", true);
    ASSERT_EQ(outcome.path, path_);
    EXPECT_EQ(Content(path_), "document");
    EXPECT_EQ(etag_, u"abc");
    EXPECT_EQ(server_.Requests().at(0).Header("Content-Type"), "charset=utf-8");
    EXPECT_EQ(informer_->Calls().front(), "NotifyActivity");
    // Progress is reported once for the label, and 8 is the length of "document".
    EXPECT_EQ(Count("ReportDownloadProgress doc.pdf 0 8"), 1u);
}

TEST_F(DownloadFileTest, AnEmptyPathMakesATemporaryFile) {
    ::setenv("TMPDIR", folder_.Path().c_str(), 1);
    path_.clear();
    server_.Script({.body = "temporary"});
    const DownloadOutcome outcome = Download("/");
    ASSERT_TRUE(outcome.path);
    // The generated name must start with "LS{" and end with ".tmp"; the part between is not
    // checked.
    EXPECT_TRUE(outcome.path->starts_with(folder_.WidePath() + u"/LS{"));
    EXPECT_TRUE(outcome.path->ends_with(u".tmp"));
    EXPECT_EQ(Content(*outcome.path), "temporary");
}

TEST_F(DownloadFileTest, TheUrlIsEncodedAndGetsItsCacheBuster) {
    testsupport::FakeClock clock;  // 2024-04-10T13:00:00Z
    server_.Script({.body = "x"});
    // The arguments select no UTF-8 content type, a cache buster and URL encoding.
    ASSERT_TRUE(Download("/my doc?a=1", false, true, true).path);
    // Encoding turns the space into %20 and the ? into %3f but keeps =. The cache buster then
    // follows after a new ? and is taken from the fake clock's current time.
    EXPECT_EQ(server_.Requests().at(0).target, "/my%20doc%3fa=1?1712754000");
}

TEST_F(DownloadFileTest, ABusyServerIsAskedAgainWithAFreshEngineEachTime) {
    testsupport::FakeClock clock;
    // Four replies are scripted: 503 with Retry-After 7, 503 without it (its body "first" must not
    // be written), 429, and then success.
    server_.Script({.status = 503, .reason = "Busy", .headers = {{"Retry-After", "7"}}});
    server_.Script({.status = 503, .reason = "Busy", .body = "first"});
    server_.Script({.status = 429, .reason = "Too Many"});
    server_.Script({.body = "last"});
    ASSERT_TRUE(Download("/").path);
    EXPECT_EQ(Content(path_), "last");
    EXPECT_EQ(server_.Requests().size(), 4u);
    EXPECT_EQ(Count("NotifyActivity"), 4u);
    const auto sleeps = clock.Sleeps();
    // The waits come from the fake clock, so nothing really sleeps. The first wait is 7 s from
    // Retry-After, and the two replies without it wait 30 s and 60 s, 97000 ms in all.
    EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0}), (7u + 30 + 60) * 1000);
    EXPECT_EQ(Count("BeginDelay 7000"), 1u);
}

TEST_F(DownloadFileTest, ABusyReplyWhoseErrorTextDoesNotDecodeIsRetriedToo) {
    testsupport::FakeClock clock;
    // The error header is not valid percent-encoding. The busy status alone still triggers a retry
    // with the 30 s wait used when there is no Retry-After, and the undecoded text is logged.
    server_.Script({.status = 503, .reason = "Busy", .headers = {{"X-MSDAVEXT_Error", "%zz%"}}});
    server_.Script({.body = "after the wait"});
    ASSERT_TRUE(Download("/").path);
    EXPECT_EQ(Content(path_), "after the wait");
    EXPECT_EQ(Count("BeginDelay 30000"), 1u);
    EXPECT_TRUE(log_.Contains("Failure error:%zz%"));
}

TEST_F(DownloadFileTest, ShutdownStopsTheReadingWithEAbort) {
    // The server sends part of the body and then stops without closing, so only the informer's
    // shutdown can end the read.
    server_.Script({.body = std::string(10000, 'x'), .ending = Ending::StallMidBody});
    informer_->ShutdownAfter(3);
    EXPECT_EQ(Download("/").hr, E_ABORT);
    // Whatever arrived before the abort stays on disk. The file must be a run of 'x' no longer
    // than 5000 bytes.
    EXPECT_TRUE(std::string(5000, 'x').starts_with(Content(path_)));  // what came stays
}

TEST_F(DownloadFileTest, TheLimitComesFromTheSettingInWholeMebibytes) {
    // A dword of 1 means one whole mebibyte, so a streamed body one byte larger is refused on the
    // engine path.
    Settings({"\"MaxFileSizeToDownloadMb\"=dword:00000001"});
    server_.Script({.streamedBodySize = kMiB + 1});
    EXPECT_TRUE(Download("/").engineTooLarge);
    EXPECT_EQ(CLSBaseWS::GetMaxDownloadBytes(), kMiB);
}

TEST_F(DownloadFileTest, ALimitOf4096MebibytesIsNotZero) {
    // 0x1000 is 4096, and 4096 MiB is 4294967296 bytes, which is one more than 32 bits can hold. A
    // 32-bit product would end as 0, but the check expects the full value and a small download
    // that still succeeds.
    Settings({"\"MaxFileSizeToDownloadMb\"=dword:00001000"});
    EXPECT_EQ(CLSBaseWS::GetMaxDownloadBytes(), 4096 * kMiB);
    server_.Script({.body = "small"});
    EXPECT_TRUE(Download("/").path);
}

// "Mock.ILSHttpRequest" on, in a host that is not a test host: a real request object.
class XmlHttpDownloadTest : public DownloadFileTest {
protected:
    XmlHttpDownloadTest() {
        // With the test-host flag off, the Mock.ILSHttpRequest setting selects the request-object
        // path. The setting and the 1 MiB limit are written in one call.
        LSDiag::IsTestHost = false;
        Settings({"\"Mock.ILSHttpRequest\"=dword:00000001",
                  "\"MaxFileSizeToDownloadMb\"=dword:00000001"});
    }
};

TEST_F(XmlHttpDownloadTest, TheReplyGoesThroughTheRequestObjectWithoutProgress) {
    server_.Script({.headers = {{"Etag", "\"v2\""}}, .body = "through xmlhttp"});
    ASSERT_TRUE(Download("/doc", true).path);
    EXPECT_EQ(Content(path_), "through xmlhttp");
    EXPECT_EQ(etag_, u"v2");
    // Through the request object no download progress is reported, even with the same label and
    // body length.
    EXPECT_EQ(Count("ReportDownloadProgress doc.pdf 0 15"), 0u);
    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.Header("Content-Type"), "charset=utf-8");
    // The request carries no Accept-Encoding value.
    EXPECT_EQ(request.Header("Accept-Encoding"), "");

    server_.Script({.headers = {{"Etag", "\"v3\""}}, .body = "again"});
    // Calling the request-object download directly shows that it returns the ETag raw, quotes
    // included. DownloadFile strips them, as etag_ being v2 above shows.
    DownloadTarget target(path_);
    const CStdStr raw = CLSBaseWS::DownloadFileWithXMLHttpRequest(
        u"text", CStdStr(server_.Url("/doc")), {}, target, nullptr, false);
    EXPECT_EQ(raw, u"\"v3\"");  // as the server sent it
}

TEST_F(XmlHttpDownloadTest, TheLimitHoldsByContentLengthAndAsTheBytesArrive) {
    testsupport::FakeClock clock;  // for the wait after a busy reply
    // Exactly kMiB is allowed and kMiB + 1 is refused, whether Content-Length announces the size
    // or the bytes are only counted as they arrive. A size of 1 << 40 without Content-Length
    // stands for a body that does not end. The last row sends that body after a busy reply, so the
    // limit must also hold on a retry.
    const struct {
        std::uint64_t size;
        bool omitContentLength;
        bool busyFirst;
        bool tooLarge;
    } cases[] = {
        {kMiB, false, false, false},    {kMiB + 1, false, false, true},  {kMiB, true, false, false},
        {kMiB + 1, true, false, true},  {1ull << 40, true, false, true},  // endless
        {1ull << 40, true, true, true},  // endless on the attempt after a busy reply
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.omitContentLength);
        SCOPED_TRACE(c.busyFirst);
        // Each case starts from a file holding "old", so an untouched file can be told apart from
        // a written one.
        folder_.Write("doc.pdf", "old");
        if (c.busyFirst) {
            server_.Script({.status = 503, .reason = "Busy"});
        }
        server_.Script({.streamedBodySize = c.size, .omitContentLength = c.omitContentLength});
        const DownloadOutcome outcome = Download("/");
        EXPECT_EQ(outcome.replyTooLarge, c.tooLarge);
        if (!c.tooLarge) {
            EXPECT_EQ(std::filesystem::file_size(folder_.File("doc.pdf")), c.size);
        } else {
            EXPECT_EQ(Content(path_), "old");  // decided before the file is touched
            // The server must see its connections closed within 5 s, so a refused download stops
            // reading instead of draining the body.
            EXPECT_TRUE(server_.WaitForOpenConnectionsAtMost(0, 5s)) << "the reply was stopped";
        }
    }
}

TEST_F(XmlHttpDownloadTest, ACopyThatDiffersFromContentLengthIsAServerError) {
    auto script = std::make_shared<testsupport::FakeXmlHttpScript>();
    // A 200 reply that announces 10 bytes but carries only 5.
    script->replies.push_back({200, u"OK", {{u"Content-Length", u"10"}}, "12345", 0});
    testsupport::FakeXmlHttp::Register(script);
    const DownloadOutcome outcome = Download("/");
    ASSERT_TRUE(outcome.httpError);
    // The mismatch is reported as status 500, with both byte counts in the message.
    EXPECT_EQ(outcome.httpError->status, 500);
    EXPECT_EQ(outcome.httpError->message,
              u"The download is incomplete: 5 bytes arrived, the server announced 10");
    EXPECT_TRUE(log_.Contains("Download file was http://127.0.0.1:"));
}

TEST_F(XmlHttpDownloadTest, AContentLengthAbove4GibibytesIsReadWhole) {
    Settings({"\"Mock.ILSHttpRequest\"=dword:00000001",
              "\"MaxFileSizeToDownloadMb\"=dword:00001000"});  // 4 GiB
    LSDiag::DiagLoggingEnabled = true;
    FLAGS_v = 1;
    folder_.Write("doc.pdf", "old");
    auto script = std::make_shared<testsupport::FakeXmlHttpScript>();
    // 4294967396 is 2^32 + 100, and read as 32 bits it would become 100, which is under the limit.
    // The refusal shows that the full length was compared with 4294967296 before the file was
    // touched.
    script->replies.push_back({200, u"OK", {{u"Content-Length", u"4294967396"}}, "12345", 0});
    testsupport::FakeXmlHttp::Register(script);
    EXPECT_TRUE(Download("/").replyTooLarge);
    EXPECT_EQ(Content(path_), "old");
    EXPECT_TRUE(
        log_.Contains("Content length:4294967396 is larger than permitted download size: "
                      "4294967296"));
}

TEST_F(XmlHttpDownloadTest, AFileThatCannotBeMadeIsAnInvalidArgument) {
    // The subfolder does not exist, so the file cannot be created. DownloadFile reports that as
    // E_INVALIDARG and logs it.
    path_ = CStdStr(folder_.WideFile("missing/doc.pdf"));
    server_.Script({.body = "x"});
    EXPECT_EQ(Download("/").hr, E_INVALIDARG);
    EXPECT_TRUE(log_.Contains("Could not open file:"));
}

}  // namespace
