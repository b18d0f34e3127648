/*
 * Drives LSWinInetBase::DownloadFile against a loopback HTTP server and a scripted WinInet table,
 * and checks what reaches the disk, the wire, the log and the shutdown informer. In the first
 * fixture a test scripts one or more replies on server_, then calls Download or DownloadUrl. Those
 * build a fresh engine for each call and pass every expected exception type through Catch into an
 * Outcome. The fixture keeps one target path, header set, label and informer for the whole test,
 * so later downloads in a test overwrite the same file. The second fixture swaps the server for
 * FakeWinInet to reach completions, forced retries and failures that real transfers do not show.
 */
#include "KIVOCommon/http/LSWinInetBase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "CorvaneCommon/LSDiag.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "fakeservice/CompressedBody.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/com/ComError.h"
#include "platform/text/CodePage.h"
#include "tests/support/FakeWinInet.h"
#include "tests/support/HangingResolver.h"
#include "tests/support/LogCapture.h"
#include "tests/support/NegotiateAcceptor.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestKdc.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using fakeservice::ScriptedHttpReply;
using LSWinInetNS::LSWinInetBase;
using testsupport::FakeWinInet;
using Ending = ScriptedHttpReply::Ending;
using namespace std::chrono_literals;

// Size limit used when a test gives none: 200 << 20 is 200 MiB, 209,715,200 bytes, far above any
// body sent here.
constexpr ULONGLONG kDefaultLimit = 200ull << 20;

// How a download ended.
struct Outcome {
    // Set only when the download returns; an accepted 404 returns an empty string, which is
    // distinct from nullopt.
    std::optional<CStdStr> etag;
    std::optional<LSHttpError> httpError;
    // Stays S_OK unless a bare HRESULT or a _com_error was thrown, so S_OK alone is not success: a
    // too-large download also leaves it S_OK.
    HRESULT hr = S_OK;
    bool tooLarge = false;
};

// Runs the callable and records the first matching exception in one field of the Outcome; any
// other exception type escapes and fails the test.
template <class Download>
Outcome Catch(Download&& download) {
    Outcome outcome;
    try {
        outcome.etag = download();
    } catch (const LSHttpError& error) {
        outcome.httpError = error;
    } catch (HRESULT hr) {
        outcome.hr = hr;
    } catch (const _com_error& error) {
        outcome.hr = error.Error();
    } catch (const LSWinInetNS::LSFileTooLargeForDownload&) {
        outcome.tooLarge = true;
    }
    return outcome;
}

class LSWinInetBaseTest : public ::testing::Test {
protected:
    // Turns error logging on so the failure messages that tests look for in log_ are written.
    LSWinInetBaseTest() { LSDiag::ErrorLoggingEnabled = true; }
    // Create hands back an object that the fixture releases here; each download only wraps it in
    // an ILSShutdownInformerPtr for that call.
    ~LSWinInetBaseTest() override { informer_->Release(); }

    Outcome Download(const std::string& target, ULONGLONG limit = kDefaultLimit,
                     bool notFoundIsOk = false, LSWinInetNS::CancelCallback cancel = {}) {
        // Target is a path and query on the loopback server, for example
        // "/Record/7/file/document?x=1".
        return DownloadUrl(server_.Url(target), limit, notFoundIsOk, std::move(cancel));
    }
    // The same from a whole URL (another host name, user-info).
    Outcome DownloadUrl(const std::string& url, ULONGLONG limit = kDefaultLimit,
                        bool notFoundIsOk = false, LSWinInetNS::CancelCallback cancel = {}) {
        // A new engine for every download, so between the calls of one test only the file, the
        // headers, the informer and the server's request log carry over.
        LSWinInetBase engine(std::move(cancel), false, limit);
        return Catch([&] {
            return engine.DownloadFile(CStdStr(platform::Utf8ToUtf16(url)), path_, headers_,
                                       notFoundIsOk, false, ILSShutdownInformerPtr(informer_),
                                       label_);
        });
    }
    // Reads the downloaded file in binary mode so that bytes compare exactly, with no line-ending
    // translation.
    std::string FileContent() const {
        std::ifstream file(folder_.File("doc.bin"), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Throws std::filesystem::filesystem_error if the download never created the file.
    std::uintmax_t FileSize() const { return std::filesystem::file_size(folder_.File("doc.bin")); }

    testsupport::TempRegistry registry_;
    testsupport::TempDirectory folder_;
    testsupport::LogCapture log_;
    fakeservice::LoopbackHttpServer server_;
    testsupport::TestShutdownInformer* informer_ = testsupport::TestShutdownInformer::Create();
    // Built from folder_, which is declared earlier and so initialised first; tests may point it
    // elsewhere before a download.
    CStdStr path_ = CStdStr(folder_.WideFile("doc.bin"));
    // Empty by default; tests fill it with extra request headers that must reach the server.
    LSWinInetNS::RequestHeaders headers_;
    // Empty by default, and with an empty label no progress is reported.
    CStdStr label_;
};

TEST_F(LSWinInetBaseTest, WritesTheWholeBodyAndReturnsTheEtagAsSent) {
    // 3 MiB plus 5 bytes, 3,145,733 in all, so the body ends in a partial chunk for any
    // power-of-two buffer size.
    constexpr size_t kSize = 3 * 1024 * 1024 + 5;
    server_.Script({.headers = {{"ETag", "\"abc\""}}, .streamedBodySize = kSize});
    // Only the values are checked on the server side; the order given here is not.
    headers_ = {{u"X-B", u"2"}, {u"X-A", u"1"}};
    label_ = u"doc.pdf";

    const Outcome outcome = Download("/Record/7/file/document?x=1");
    ASSERT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.etag, CStdStr(u"\"abc\""));
    EXPECT_TRUE(FileContent() == fakeservice::StreamedBody(kSize));
    struct stat status {};
    ASSERT_EQ(::stat(folder_.File("doc.bin").c_str(), &status), 0);
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/Record/7/file/document?x=1");
    // The engine asks for gzip and deflate itself; the test never sets this header.
    EXPECT_EQ(request.Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(request.Header("Accept"), "*/*");
    EXPECT_TRUE(request.Header("User-Agent").starts_with("Mozilla/5.0"));
    EXPECT_EQ(request.Header("X-A"), "1");
    EXPECT_EQ(request.Header("X-B"), "2");
    const auto& calls = informer_->Calls();
    ASSERT_FALSE(calls.empty());
    // The final report carries the label and the full size, here "ReportDownloadProgress doc.pdf 0
    // 3145733".
    EXPECT_EQ(calls.back(), "ReportDownloadProgress doc.pdf 0 " + std::to_string(kSize));
}

TEST_F(LSWinInetBaseTest, WithoutLabelOrInformerNothingIsReported) {
    server_.Script({.body = "x"});
    EXPECT_EQ(Download("/").hr, S_OK);
    // An informer is passed but label_ is empty, which alone keeps every report back.
    EXPECT_TRUE(informer_->Calls().empty());
}

TEST_F(LSWinInetBaseTest, TheLimitHoldsWithOrWithoutContentLengthAndStopsEarly) {
    constexpr ULONGLONG kLimit = 2 * 1024 * 1024;
    const struct {
        std::uint64_t size;
        bool omitContentLength;
        bool tooLarge;
    } cases[] = {
        {kLimit, false, false},   {kLimit + 1, false, true}, {kLimit, true, false},
        {kLimit + 1, true, true}, {64 * kLimit, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        SCOPED_TRACE(c.omitContentLength);
        // Each case scripts one reply and downloads into the same file again.
        server_.Script({.streamedBodySize = c.size, .omitContentLength = c.omitContentLength});
        const Outcome outcome = Download("/", kLimit);
        EXPECT_EQ(outcome.tooLarge, c.tooLarge);
        // Too large is signalled only by LSFileTooLargeForDownload, never by an HRESULT.
        EXPECT_EQ(outcome.hr, S_OK);
        // Even a refused body leaves no more than the limit on disk, so writing stops before the
        // limit is passed.
        EXPECT_LE(FileSize(), kLimit);
        if (!c.tooLarge) {
            EXPECT_EQ(FileSize(), c.size);
        }
    }
}

TEST_F(LSWinInetBaseTest, A401IsSentOnceMore) {
    server_.Script({.status = 401, .reason = "Unauthorized"});
    server_.Script({.body = "granted"});
    EXPECT_EQ(Download("/").hr, S_OK);
    EXPECT_EQ(FileContent(), "granted");
    // The first 401 is followed by one more request, which gets the scripted 200.
    EXPECT_EQ(server_.Requests().size(), 2u);

    server_.Script({.status = 401, .reason = "Unauthorized"});
    server_.Script({.status = 401, .reason = "Unauthorized"});
    const Outcome refused = Download("/");
    ASSERT_TRUE(refused.httpError);
    EXPECT_EQ(refused.httpError->status, 401);
    EXPECT_EQ(refused.httpError->message, u"Unauthorized");
    // The server's request log adds up over the test: 2 earlier plus 2 here makes 4, so a second
    // 401 is not retried again.
    EXPECT_EQ(server_.Requests().size(), 4u);
}

// A server that asks for Negotiate: the transfer answers the challenge with the user's
// ticket, and the engine reads the reply to the signed-in request, not the challenge.
TEST_F(LSWinInetBaseTest, ANegotiateChallengeIsAnsweredAndTheSignedInReplyRead) {
    testsupport::TempDirectory realm;
    // A throwaway realm whose signed-in user's ticket answers the Negotiate challenge.
    testsupport::TestKdc kdc(realm.Path());
    kdc.SignIn();
    // The handler decides per request: without a valid Authorization it challenges, with one it
    // replies with the signed-in client's name in the body.
    server_.SetHandler([](const fakeservice::RecordedHttpRequest& request) {
        return testsupport::SignedInOrChallenged(request, [](const std::string& client) {
            return ScriptedHttpReply{.headers = {{"ETag", "\"k1\""}}, .body = "for " + client};
        });
    });
    // Reached as "localhost", the name of the service key.
    const std::string url =
        "http://localhost:" + std::to_string(server_.Port()) + "/Record/7/file/document";
    const Outcome outcome = DownloadUrl(url);
    ASSERT_FALSE(outcome.httpError) << outcome.httpError->status;
    ASSERT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.etag, CStdStr(u"\"k1\""));
    EXPECT_EQ(FileContent(), std::string("for ") + testsupport::TestKdc::kUser);
    const auto seen = server_.Requests();
    // Exactly one unauthenticated request followed by one carrying a Negotiate token.
    ASSERT_EQ(seen.size(), 2u) << "one challenge, one signed-in request";
    EXPECT_EQ(seen[0].HeaderCount("Authorization"), 0u);
    EXPECT_TRUE(seen[1].Header("Authorization").starts_with("Negotiate "));
}

// A server that asks for Basic: the URL's user and password answer it, "%XX" escapes decoded,
// empty ones too, as they do for every other call of the service.
TEST_F(LSWinInetBaseTest, ABasicChallengeIsAnsweredWithTheUrlsCredentials) {
    std::string expected;
    // Captures expected by reference so the handler checks each case's Authorization value as the
    // loop changes it.
    server_.SetHandler([&](const fakeservice::RecordedHttpRequest& request) {
        if (request.Header("Authorization") != expected) {
            return ScriptedHttpReply{.status = 401,
                                     .reason = "Unauthorized",
                                     .headers = {{"WWW-Authenticate", "Basic realm=\"r\""}}};
        }
        return ScriptedHttpReply{.body = "signed in"};
    });
    const struct {
        const char* userInfo;
        const char* authorization;
    } cases[] = {
        {"dana:p%3Bw'{x}", "Basic ZGFuYTpwO3cne3h9"},  // "dana:p;w'{x}"
        {":", "Basic Og=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userInfo);
        expected = c.authorization;
        std::string url = server_.Url("/Record/7/file/document");
        url.insert(url.find("://") + 3, std::string(c.userInfo) + "@");
        const Outcome outcome = DownloadUrl(url);
        ASSERT_FALSE(outcome.httpError) << outcome.httpError->status;
        ASSERT_EQ(outcome.hr, S_OK);
        EXPECT_EQ(FileContent(), "signed in");
    }
}

TEST_F(LSWinInetBaseTest, FailedStatusesBecomeHttpErrors) {
    const struct {
        ScriptedHttpReply reply;
        bool notFoundIsOk;
        // The column named status holds 0 for a case that is accepted rather than thrown.
        LONG status;  // 0: accepted
        const char16_t* message;
        LONG retryAfter;
    } cases[] = {
        {{.status = 404, .reason = "Not Found", .body = "gone"}, true, 0, u"", 0},
        {{.status = 404, .reason = "Not Found"}, false, 404, u"Not Found", 0},
        {{.status = 403,
          .reason = "Forbidden",
          .headers = {{"X-MSDAVEXT_Error", "917656%3B%20Access%20denied"}}},
         false,
         403,
         u"917656; Access denied",
         0},
        // An error text that does not decode is kept as sent, the status with it.
        {{.status = 503,
          .reason = "Service Unavailable",
          .headers = {{"X-MSDAVEXT_Error", "Busy%2"}}},
         false,
         503,
         u"Busy%2",
         0},
        {{.status = 503, .reason = "Service Unavailable", .headers = {{"Retry-After", "120"}}},
         false,
         503,
         u"Service Unavailable",
         120},
        {{.status = 503, .reason = "Busy", .headers = {{"Retry-After", "Wed, 21 Oct 2015"}}},
         false,
         503,
         u"Busy",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        server_.Script(c.reply);
        const Outcome outcome = Download("/", kDefaultLimit, c.notFoundIsOk);
        if (c.status == 0) {
            EXPECT_EQ(outcome.etag, CStdStr());
            // The file exists but stays empty, and the error checks below are skipped.
            EXPECT_EQ(FileSize(), 0u);
            continue;
        }
        ASSERT_TRUE(outcome.httpError);
        EXPECT_EQ(outcome.httpError->status, c.status);
        EXPECT_EQ(outcome.httpError->message, c.message);
        EXPECT_EQ(outcome.httpError->retryAfterSeconds, c.retryAfter);
    }
}

TEST_F(LSWinInetBaseTest, AGzipBodyIsDecodedAndAnUnknownEncodingFails) {
    const std::string text(300000, 't');
    // 300,000 bytes of one letter, compressed so the decoded output is far larger than the bytes
    // sent.
    server_.Script({.headers = {{"Content-Encoding", "gzip"}},
                    .body = fakeservice::CompressedBody(text, 15 + 16)});
    EXPECT_EQ(Download("/").hr, S_OK);
    EXPECT_TRUE(FileContent() == text);

    server_.Script({.headers = {{"Content-Encoding", "br"}}, .body = "compressed"});
    // An encoding the engine does not handle ends the download with E_FAIL and a log line naming
    // it.
    EXPECT_EQ(Download("/").hr, E_FAIL);
    EXPECT_TRUE(log_.Contains("Response has encoding br"));
}

TEST_F(LSWinInetBaseTest, TransportFailuresBecomeTheirHResults) {
    // The server sends half of the 4000-byte body and then closes the connection.
    server_.Script({.body = std::string(4000, 'm'), .ending = Ending::CloseMidBody});
    EXPECT_EQ(Download("/").hr, HRESULT_FROM_WIN32(ERROR_INTERNET_CONNECTION_ABORTED));
    EXPECT_EQ(FileContent(), std::string(2000, 'm'));  // a partial file stays

    unsigned short closedPort;
    {
        const fakeservice::LoopbackHttpServer gone;
        closedPort = gone.Port();
    }
    // Built directly, with no cancel callback, no informer and an empty label.
    LSWinInetBase engine({}, false, kDefaultLimit);
    const CStdStr url = FormatString(u"http://127.0.0.1:%d/", static_cast<int>(closedPort));
    EXPECT_EQ(
        Catch([&] { return engine.DownloadFile(url, path_, {}, false, false, nullptr, u""); }).hr,
        HRESULT_FROM_WIN32(ERROR_INTERNET_CANNOT_CONNECT));
}

TEST_F(LSWinInetBaseTest, ShutdownDuringTheReadLoopAbortsPromptly) {
    // The server stalls after part of the body, so the read waits for data that never comes.
    server_.Script({.body = std::string(4000, 's'), .ending = Ending::StallMidBody});
    int asked = 0;
    const auto start = std::chrono::steady_clock::now();
    // The callback says "cancel" on its fifth call; asked ending at exactly 5 shows the engine
    // polls it while the read waits and stops polling once it aborts.
    const Outcome outcome = Download("/", kDefaultLimit, false, [&asked] { return ++asked >= 5; });
    EXPECT_EQ(outcome.hr, E_ABORT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(asked, 5);
    EXPECT_TRUE(log_.Contains("Exiting pending IO due to shutdown"));
    // The aborted transfer also closes its connection on the server side within 5 seconds.
    EXPECT_TRUE(server_.WaitForOpenConnectionsAtMost(0, 5s));
}

TEST_F(LSWinInetBaseTest, ShutdownDuringAHungNameResolutionAbortsWithinASecond) {
    // Name lookup for HostName() goes through HangingResolver, and the cancel callback reports
    // through it.
    LSWinInetBase engine([] { return testsupport::HangingResolver::WaitUntilResolving(0ms); },
                         false, kDefaultLimit);
    const CStdStr url(
        platform::Utf8ToUtf16("http://" + testsupport::HangingResolver::HostName() + "/doc"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        Catch([&] { return engine.DownloadFile(url, path_, {}, false, false, nullptr, u""); }).hr,
        E_ABORT);
    // The one-second bound shows the abort does not wait for the lookup to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(LSWinInetBaseTest, TheLocalFileIsCreatedSafely) {
    const std::string target = folder_.Write("target.txt", "keep");
    // doc.bin is a symbolic link to another file; the engine refuses to open it and the target
    // keeps "keep".
    ASSERT_EQ(::symlink(target.c_str(), folder_.File("doc.bin").c_str()), 0);
    server_.Script({.body = "new"});
    EXPECT_EQ(Download("/").hr, E_FAIL);
    EXPECT_TRUE(log_.Contains("Failed to open file: "));
    std::ifstream kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    // A path in a folder that does not exist also fails with E_FAIL.
    path_ = CStdStr(folder_.WideFile("missing/doc.bin"));
    EXPECT_EQ(Download("/").hr, E_FAIL);
    // No request reached the server, so the local file is opened before the request is sent.
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(LSWinInetBaseTest, AFileThatCannotTakeTheBytesFailsTheDownload) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // /dev/full fails every write, so both body sizes end in E_FAIL.
    path_ = u"/dev/full";
    for (const size_t size : {size_t{1}, size_t{3 * 1024 * 1024}}) {  // at close, in the loop
        SCOPED_TRACE(size);
        server_.Script({.streamedBodySize = size});
        EXPECT_EQ(Download("/").hr, E_FAIL);
    }
    EXPECT_TRUE(log_.Contains("Error on writing file /dev/full"));
}

TEST_F(LSWinInetBaseTest, AFailedProgressReportEndsTheDownload) {
    server_.Script({.body = "x"});
    label_ = u"doc";
    // The informer fails its progress call; that HRESULT becomes the download's result. label_ is
    // set so a report is made at all.
    informer_->Fail(testsupport::InformerOp::ReportDownloadProgress, E_ACCESSDENIED);
    EXPECT_EQ(Download("/").hr, E_ACCESSDENIED);
}

TEST_F(LSWinInetBaseTest, LoggedReplyHeadersKeepCredentialsOut) {
    LSDiag::DiagLoggingEnabled = true;
    // Verbose logging is switched on for this test so the reply headers reach log_.
    FLAGS_v = 1;
    server_.Script(
        {.headers = {{"Set-Cookie", "session=secret"}, {"X-Kept", "visible"}}, .body = "x"});
    LSWinInetBase engine({}, true, kDefaultLimit);
    EXPECT_EQ(Catch([&] {
                  return engine.DownloadFile(CStdStr(platform::Utf8ToUtf16(server_.Url("/"))),
                                             path_, {}, false, false, nullptr, u"");
              }).hr,
              S_OK);
    EXPECT_TRUE(log_.Contains("X-Kept: visible"));
    EXPECT_TRUE(log_.Contains("Set-Cookie: [redacted]"));
    // The cookie value appears nowhere in the log, not just not on its header line.
    EXPECT_FALSE(log_.Contains("secret"));
}

// With the scripted table: paths that real transfers do not show.
class LSWinInetBaseScriptedTest : public ::testing::Test {
protected:
    LSWinInetBaseScriptedTest() {
        LSDiag::ErrorLoggingEnabled = true;
        // Default reply for every test: 200 with ETag e1 and the body "body bytes".
        fake_.SetReply({200, "OK", {{"ETag", "e1"}}}, "body bytes");
    }

    // The host in the URL is never resolved for real; FakeWinInet answers every call.
    Outcome Download(LSWinInetNS::CancelCallback cancel = {}) {
        LSWinInetBase engine(std::move(cancel), false, kDefaultLimit);
        return Catch([&] {
            return engine.DownloadFile(u"http://server/doc", CStdStr(folder_.WideFile("f")), {},
                                       false, false, nullptr, u"");
        });
    }
    // Counts the fake's recorded calls that equal the given string exactly, such as
    // "HttpSendRequest".
    size_t Count(const std::string& call) const {
        const auto calls = fake_.Calls();
        return std::count(calls.begin(), calls.end(), call);
    }

    testsupport::TempRegistry registry_;
    testsupport::TempDirectory folder_;
    testsupport::LogCapture log_;
    FakeWinInet fake_;
};

TEST_F(LSWinInetBaseScriptedTest, AForcedRetryIsFollowedOnceInAPass) {
    using Completion = FakeWinInet::Completion;
    const struct {
        std::vector<Completion> sends;
        size_t expected;
    } cases[] = {
        {{Completion::Now}, 1},
        {{Completion::ForceRetryNow}, 2},
        {{Completion::ForceRetryPending}, 2},
        {{Completion::ForceRetryNow, Completion::ForceRetryPending}, 2},
    };
    for (const auto& c : cases) {
        // The fake's call log builds up over the loop, so each case counts only its own sends.
        const size_t before = Count("HttpSendRequest");
        fake_.ScriptSends(c.sends);
        EXPECT_EQ(Download().etag, CStdStr(u"e1"));
        EXPECT_EQ(Count("HttpSendRequest") - before, c.expected);
    }
}

TEST_F(LSWinInetBaseScriptedTest, PendingHandlesSendsAndReadsAreAwaited) {
    using Completion = FakeWinInet::Completion;
    // Every stage completes asynchronously; the download must wait for each and still return the
    // reply.
    fake_.SetConnect(Completion::Pending);
    fake_.SetOpenRequest(Completion::Pending);
    fake_.ScriptSends({Completion::Pending});
    fake_.SetReads(Completion::Pending);
    EXPECT_EQ(Download().etag, CStdStr(u"e1"));
    std::ifstream file(folder_.File("f"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "body bytes");
    EXPECT_EQ(fake_.OpenHandles(), 0u);
    const auto calls = fake_.Calls();
    // The last three calls close the handles innermost first: request, then connection, then
    // session.
    const std::vector<std::string> closing(calls.end() - 3, calls.end());
    EXPECT_EQ(closing, (std::vector<std::string>{"InternetCloseHandle request",
                                                 "InternetCloseHandle connection",
                                                 "InternetCloseHandle session"}));
}

TEST_F(LSWinInetBaseScriptedTest, AFailureWithoutLastErrorIsStillAFailure) {
    const struct {
        const char* call;
        DWORD error;
        HRESULT expected;
    } cases[] = {
        {"InternetOpen", 0, E_FAIL},
        {"InternetOpen", ERROR_ACCESS_DENIED, E_ACCESSDENIED},
        {"InternetSetOption", 0, E_FAIL},
        {"HttpQueryInfo", 0, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        FakeWinInet fake;
        fake.SetReply({200, "OK", {}}, "");
        fake.Fail(c.call, c.error);
        EXPECT_EQ(Download().hr, c.expected);
    }
    // The log shows the zero last error for the failed InternetOpen.
    EXPECT_TRUE(log_.Contains("InternetOpen failed 0"));
}

TEST_F(LSWinInetBaseScriptedTest, AClosedHandleWhoseCompletionNeverComesEndsTheWait) {
    fake_.SetReads(FakeWinInet::Completion::Never);
    // Reads never complete and closing the handle does not complete them either.
    fake_.SetCompleteOnClose(false);
    const auto start = std::chrono::steady_clock::now();
    // The callback cancels at once, so the download goes straight into the wait after closing.
    EXPECT_EQ(Download([] { return true; }).hr, E_ABORT);
    const auto waited = std::chrono::steady_clock::now() - start;
    // Between 4 and 15 seconds: the wait after closing is bounded instead of lasting forever.
    EXPECT_GE(waited, 4s);
    EXPECT_LT(waited, 15s);
    EXPECT_TRUE(log_.Contains("No completion of pending IO after closing for shutdown"));
}

TEST_F(LSWinInetBaseScriptedTest, ACancelTestThatFailsEndsThePendingReadBeforeItsBufferGoes) {
    fake_.SetReads(FakeWinInet::Completion::Never);
    // The cancel callback throws a _com_error with E_ACCESSDENIED the first time it is polled.
    LSWinInetBase engine([]() -> bool { _com_issue_error(E_ACCESSDENIED); }, false, kDefaultLimit);
    const Outcome outcome = Catch([&] {
        return engine.DownloadFile(u"http://server/doc", CStdStr(folder_.WideFile("f")), {}, false,
                                   false, nullptr, u"");
    });
    EXPECT_EQ(outcome.hr, E_ACCESSDENIED);
    // The engine still lives: the read must have been ended by closing its handle.
    EXPECT_EQ(Count("InternetCloseHandle request"), 1u);
}

}  // namespace
