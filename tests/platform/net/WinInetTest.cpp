#include "platform/net/WinInet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fakeservice/CompressedBody.h"
#include "fakeservice/LoopbackHttpServer.h"
#include "platform/LastError.h"
#include "platform/net/HttpTransfer.h"
#include "platform/text/CodePage.h"
#include "tests/support/HangingResolver.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TlsLoopbackServer.h"

namespace {

using fakeservice::LoopbackHttpServer;
using fakeservice::RecordedHttpRequest;
using fakeservice::ScriptedHttpReply;
using namespace std::chrono_literals;

// The notices of the handles whose context it is.
class NoticeLog {
public:
    struct Notice {
        HINTERNET handle;
        DWORD status;
        DWORD_PTR result;
        DWORD error;
        std::thread::id thread;
    };

    static void Callback(HINTERNET handle, DWORD_PTR context, DWORD status, void* information,
                         DWORD) {
        auto& log = *reinterpret_cast<NoticeLog*>(context);
        const auto& result = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
        std::lock_guard guard(log.lock_);
        log.notices_.push_back(
            {handle, status, result.dwResult, result.dwError, std::this_thread::get_id()});
        log.changed_.notify_all();
    }

    DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }

    std::vector<Notice> All() const {
        std::lock_guard guard(lock_);
        return notices_;
    }

    // The next REQUEST_COMPLETE notice not yet taken; fails the test after 10 s.
    Notice NextCompletion() {
        std::unique_lock guard(lock_);
        const auto completions = [this] {
            size_t count = 0;
            for (const Notice& notice : notices_) {
                count += notice.status == INTERNET_STATUS_REQUEST_COMPLETE;
            }
            return count;
        };
        if (!changed_.wait_for(guard, 10s, [&] { return completions() > taken_; })) {
            ADD_FAILURE() << "no completion";
            return Notice{nullptr, 0, FALSE, ERROR_INTERNET_TIMEOUT, {}};
        }
        size_t seen = 0;
        for (const Notice& notice : notices_) {
            if (notice.status == INTERNET_STATUS_REQUEST_COMPLETE && seen++ == taken_) {
                ++taken_;
                return notice;
            }
        }
        return {};
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Notice> notices_;
    size_t taken_ = 0;
};

// A session, connection and request to `path` on a server, closed at the end.
struct OpenedRequest {
    OpenedRequest(const LoopbackHttpServer& server, const char16_t* path, NoticeLog& log,
                  bool decoding = false)
        : OpenedRequest(u"127.0.0.1", server.Port(), path, log, decoding) {}
    // `flags` of the request: INTERNET_FLAG_SECURE for https.
    // `user` and `password` of the connection.
    OpenedRequest(const std::u16string& host, INTERNET_PORT port, const char16_t* path,
                  NoticeLog& log, bool decoding, DWORD flags = 0, const char16_t* user = nullptr,
                  const char16_t* password = nullptr) {
        session = InternetOpenW(u"test agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                                INTERNET_FLAG_ASYNC);
        InternetSetStatusCallbackW(session, &NoticeLog::Callback);
        BOOL decode = decoding ? TRUE : FALSE;
        InternetSetOptionW(session, INTERNET_OPTION_HTTP_DECODING, &decode, sizeof decode);
        connection = InternetConnectW(session, host.c_str(), port, user, password,
                                      INTERNET_SERVICE_HTTP, 0, log.Context());
        LPCWSTR accept[] = {u"*/*", nullptr};
        request = HttpOpenRequestW(connection, u"GET", path, nullptr, nullptr, accept, flags,
                                   log.Context());
    }
    ~OpenedRequest() {
        for (HINTERNET handle : {request, connection, session}) {
            if (handle != nullptr) {
                InternetCloseHandle(handle);
            }
        }
    }

    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
};

// Sends and waits; the error of the completion (0 on success).
DWORD Send(HINTERNET request, NoticeLog& log) {
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    return log.NextCompletion().error;
}

struct Body {
    std::string bytes;
    DWORD error = 0;
    int pendingReads = 0;
};

// Reads to the end of the body or the first failure.
Body ReadAll(HINTERNET request, NoticeLog& log, DWORD block = 65536) {
    Body body;
    std::string buffer(block, '\0');
    for (;;) {
        DWORD read = 0;
        if (!InternetReadFile(request, buffer.data(), block, &read)) {
            if (GetLastError() != ERROR_IO_PENDING) {
                body.error = GetLastError();
                return body;
            }
            ++body.pendingReads;
            const NoticeLog::Notice done = log.NextCompletion();
            if (done.error != 0) {
                body.error = done.error;
                return body;
            }
        }
        if (read == 0) {
            return body;
        }
        body.bytes.append(buffer, 0, read);
    }
}

// A text query's answer, or the error number.
std::variant<std::u16string, DWORD> QueryText(HINTERNET request, DWORD level,
                                              const std::u16string& name = u"") {
    std::u16string buffer = name;
    buffer.resize(std::max<size_t>(name.size() + 1, 4));
    DWORD size = static_cast<DWORD>(buffer.size() * 2);
    if (!HttpQueryInfoW(request, level, buffer.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            return GetLastError();
        }
        buffer.resize(size / 2);
        if (!HttpQueryInfoW(request, level, buffer.data(), &size, nullptr)) {
            return GetLastError();
        }
    }
    EXPECT_EQ(size, std::char_traits<char16_t>::length(buffer.c_str()) * 2);
    return std::u16string(buffer.c_str());
}

using Answer = std::variant<std::u16string, DWORD>;
using Ending = ScriptedHttpReply::Ending;

class WinInetTest : public ::testing::Test {
protected:
    // Scripts `reply`, opens a request to `path` and sends it; the completion's error.
    DWORD SendScripted(const ScriptedHttpReply& reply, bool decoding = false,
                       const char16_t* path = u"/") {
        server_.Script(reply);
        opened_.emplace(server_, path, log_, decoding);
        return Send(Request(), log_);
    }
    HINTERNET Request() const { return opened_->request; }
    Body ReadAll(DWORD block = 65536) { return ::ReadAll(Request(), log_, block); }

    LoopbackHttpServer server_;
    NoticeLog log_;
    std::optional<OpenedRequest> opened_;
};

TEST_F(WinInetTest, HandlesAreAnnouncedOnTheCallingThreadAndASendCompletesFromTheTransfer) {
    ASSERT_EQ(SendScripted({.body = "hello"}, false, u"/doc?x=1"), 0u);

    const auto notices = log_.All();
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].status, INTERNET_STATUS_HANDLE_CREATED);
    EXPECT_EQ(reinterpret_cast<HINTERNET>(notices[0].result), opened_->connection);
    EXPECT_EQ(reinterpret_cast<HINTERNET>(notices[1].result), Request());
    EXPECT_EQ(notices[1].thread, std::this_thread::get_id());
    EXPECT_EQ(notices[2].result, static_cast<DWORD_PTR>(TRUE));
    EXPECT_NE(notices[2].thread, std::this_thread::get_id());
    EXPECT_EQ(ReadAll().bytes, "hello");

    const auto request = server_.Requests().at(0);
    EXPECT_EQ(request.target, "/doc?x=1");
    EXPECT_EQ(request.Header("User-Agent"), "test agent");
    EXPECT_EQ(request.Header("Accept"), "*/*");
}

TEST_F(WinInetTest, QueriesAnswerTheReplysHead) {
    ScriptedHttpReply reply{.status = 503, .reason = "Service Unavailable"};
    reply.headers = {{"Retry-After", "120"}, {"ETag", std::string(300, 'e')}};
    server_.Script(reply);
    opened_.emplace(server_, u"/", log_);
    DWORD number = 0;
    DWORD size = sizeof number;
    constexpr DWORD kNumber = HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER;
    EXPECT_FALSE(HttpQueryInfoW(Request(), kNumber, &number, &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    ASSERT_EQ(Send(Request(), log_), 0u);

    ASSERT_TRUE(HttpQueryInfoW(Request(), kNumber, &number, &size, nullptr));
    EXPECT_EQ(number, 503u);
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_STATUS_CODE), Answer(u"503"));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_STATUS_TEXT), Answer(u"Service Unavailable"));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_RETRY_AFTER), Answer(u"120"));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_CUSTOM, u"etag"), Answer(std::u16string(300, u'e')));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_CUSTOM, u"X-Absent"),
              Answer(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_CONTENT_ENCODING),
              Answer(ERROR_HTTP_HEADER_NOT_FOUND));
    EXPECT_EQ(QueryText(Request(), HTTP_QUERY_RAW_HEADERS_CRLF),
              Answer(u"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 120\r\nETag: " +
                     std::u16string(300, u'e') + u"\r\nContent-Length: 0\r\n\r\n"));

    std::u16string small(10, u'\0');
    size = 20;
    EXPECT_FALSE(HttpQueryInfoW(Request(), HTTP_QUERY_STATUS_TEXT, small.data(), &size, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 40u);  // "Service Unavailable" and its NUL
}

TEST_F(WinInetTest, ReadsPassALargeBodyThroughTheBoundedBufferUnchanged) {
    constexpr size_t kSize = 10 * 1024 * 1024 + 3;
    ASSERT_EQ(SendScripted({.streamedBodySize = kSize}), 0u);
    std::this_thread::sleep_for(100ms);  // let the transfer fill the buffer and wait
    const Body body = ReadAll(1 << 20);
    EXPECT_EQ(body.error, 0u);
    EXPECT_TRUE(body.bytes == fakeservice::StreamedBody(kSize));
}

TEST_F(WinInetTest, DecodesGzipAndDeflateOnlyWhenAskedAndHidesTheirEncoding) {
    const std::string text(100000, 'z');
    struct Case {
        const char* encoding;
        std::string body;
        bool decoding;
        Answer encodingQueried;
        std::string read;
    };
    const Case cases[] = {
        {"gzip", fakeservice::CompressedBody(text, 15 + 16), true, ERROR_HTTP_HEADER_NOT_FOUND,
         text},
        {"deflate", fakeservice::CompressedBody(text, 15), true, ERROR_HTTP_HEADER_NOT_FOUND, text},
        {"deflate", fakeservice::CompressedBody(text, -15), true, ERROR_HTTP_HEADER_NOT_FOUND,
         text},
        {"gzip", fakeservice::CompressedBody(text, 15 + 16), false, u"gzip",
         fakeservice::CompressedBody(text, 15 + 16)},
        {"br", "raw bytes", true, u"br", "raw bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        ASSERT_EQ(SendScripted({.headers = {{"Content-Encoding", c.encoding}}, .body = c.body},
                               c.decoding),
                  0u);
        EXPECT_EQ(QueryText(Request(), HTTP_QUERY_CONTENT_ENCODING), c.encodingQueried);
        const Body body = ReadAll();
        EXPECT_EQ(body.error, 0u);
        EXPECT_TRUE(body.bytes == c.read);
    }
}

TEST_F(WinInetTest, ACorruptCompressedBodyFailsTheRead) {
    ScriptedHttpReply reply{.headers = {{"Content-Encoding", "gzip"}}, .body = "not gzip data"};
    ASSERT_EQ(SendScripted(reply, true), 0u);
    EXPECT_EQ(ReadAll().error, ERROR_INTERNET_DECODING_FAILED);
}

TEST_F(WinInetTest, AConnectionClosedMidBodyFailsAfterTheBytesThatCame) {
    ASSERT_EQ(SendScripted({.body = std::string(1000, 'b'), .ending = Ending::CloseMidBody}), 0u);
    const Body body = ReadAll();
    EXPECT_EQ(body.bytes, std::string(500, 'b'));
    EXPECT_EQ(body.error, ERROR_INTERNET_CONNECTION_ABORTED);
}

TEST_F(WinInetTest, ClosingWithAPendingReadCompletesItDuringTheCloseAndNothingAfter) {
    ASSERT_EQ(SendScripted({.body = std::string(1000, 'b'), .ending = Ending::StallMidBody}), 0u);
    std::string buffer(4096, '\0');
    DWORD read = 0;
    DWORD total = 0;
    while (InternetReadFile(Request(), buffer.data(), 4096, &read)) {
        total += read;
    }
    if (total < 500) {  // the first half had not come yet
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        log_.NextCompletion();
        total += read;
        ASSERT_FALSE(InternetReadFile(Request(), buffer.data(), 4096, &read));
    }
    EXPECT_EQ(total, 500u);
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);

    const size_t before = log_.All().size();
    EXPECT_TRUE(InternetCloseHandle(Request()));
    opened_->request = nullptr;
    const auto notices = log_.All();
    ASSERT_EQ(notices.size(), before + 1);
    EXPECT_EQ(notices.back().status, INTERNET_STATUS_REQUEST_COMPLETE);
    EXPECT_EQ(notices.back().error, ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_EQ(notices.back().thread, std::this_thread::get_id());
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log_.All().size(), before + 1);
}

TEST_F(WinInetTest, ClosingDuringAHungNameResolutionReturnsPromptly) {
    opened_.emplace(platform::Utf8ToUtf16(testsupport::HangingResolver::HostName()), 0, u"/", log_,
                    false);
    EXPECT_FALSE(HttpSendRequestW(Request(), nullptr, 0, nullptr, 0));
    ASSERT_TRUE(testsupport::HangingResolver::WaitUntilResolving(5s));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(InternetCloseHandle(Request()));
    opened_->request = nullptr;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(log_.All().back().error, ERROR_INTERNET_OPERATION_CANCELLED);
}

TEST_F(WinInetTest, AnHttpsRequestIsNotRedirectedToHttp) {
    testsupport::TempDirectory folder;
    const testsupport::TestCertificates certificates(folder.File("ca.pem"));
    platform::HttpTransfer::SetCertificateAuthorities(certificates.CaFile());
    const testsupport::TlsLoopbackServer tls(server_, certificates);
    server_.Script(
        {.status = 302, .reason = "Found", .headers = {{"Location", server_.Url("/x")}}});
    server_.Script({.body = "secure"});
    const auto open = [&] {
        opened_.emplace(u"localhost", tls.Port(), u"/", log_, false, INTERNET_FLAG_SECURE);
    };
    open();
    EXPECT_EQ(Send(Request(), log_), ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR);
    open();
    ASSERT_EQ(Send(Request(), log_), 0u);
    EXPECT_EQ(ReadAll().bytes, "secure");
    EXPECT_EQ(server_.Requests().size(), 2u) << "the plain address was not asked";
    opened_.reset();
    platform::HttpTransfer::SetCertificateAuthorities("");
}

TEST_F(WinInetTest, ARequestCanBeSentAgainAndTakesReplacedHeaders) {
    server_.Script({.status = 401, .body = "no"});
    server_.Script({.body = "yes"});
    opened_.emplace(server_, u"/", log_);
    const std::u16string headers = u"User-Agent: mine\r\nX-One: 1\r\nX-One: 2";
    EXPECT_TRUE(HttpAddRequestHeadersW(Request(), headers.c_str(),
                                       static_cast<DWORD>(headers.size()),
                                       HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_EQ(Send(Request(), log_), 0u);
    ASSERT_EQ(Send(Request(), log_), 0u);
    EXPECT_EQ(ReadAll().bytes, "yes");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].HeaderCount("User-Agent"), 1u);
    EXPECT_EQ(requests[1].Header("User-Agent"), "mine");
    EXPECT_EQ(requests[1].Header("X-One"), "2");
}

// A connection's user and password answer a challenge, empty ones too.
TEST_F(WinInetTest, AConnectionsCredentialsAnswerAChallenge) {
    std::string expected;
    server_.SetHandler([&](const RecordedHttpRequest& request) {
        if (request.Header("Authorization") == expected) {
            return ScriptedHttpReply{.body = "welcome"};
        }
        return ScriptedHttpReply{.status = 401,
                                 .reason = "Unauthorized",
                                 .headers = {{"WWW-Authenticate", "Basic realm=\"records\""}}};
    });
    const struct {
        const char16_t* user;
        const char16_t* password;
        const char* authorization;
    } cases[] = {
        {u"user", u"pass", "Basic dXNlcjpwYXNz"},
        {u"", u"pass", "Basic OnBhc3M="},
        {u"", u"", "Basic Og=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorization);
        expected = c.authorization;
        opened_.emplace(u"127.0.0.1", server_.Port(), u"/", log_, false, 0, c.user, c.password);
        ASSERT_EQ(Send(Request(), log_), 0u);
        EXPECT_EQ(QueryText(Request(), HTTP_QUERY_STATUS_CODE), Answer(u"200"));
    }
}

TEST_F(WinInetTest, FailuresLeaveANonZeroLastError) {
    const OpenedRequest opened(server_, u"/", log_);
    DWORD read = 0;
    char byte = 0;
    struct Case {
        const char* call;
        std::function<BOOL()> fails;
        DWORD error;
    };
    const Case cases[] = {
        {"synchronous session",
         [] { return InternetOpenW(u"a", 0, nullptr, nullptr, 0) != nullptr; },
         ERROR_NOT_SUPPORTED},
        {"read before send", [&] { return InternetReadFile(opened.request, &byte, 1, &read); },
         ERROR_INTERNET_INCORRECT_HANDLE_STATE},
        {"request call on a connection",
         [&] { return HttpSendRequestW(opened.connection, nullptr, 0, nullptr, 0); },
         ERROR_INTERNET_INCORRECT_HANDLE_TYPE},
        {"null handle", [] { return InternetCloseHandle(nullptr); }, ERROR_INVALID_HANDLE},
        {"unknown option",
         [&] { return InternetSetOptionW(opened.session, 1234, &read, sizeof read); },
         ERROR_INTERNET_INVALID_OPTION},
        {"header line without colon",
         [&] { return HttpAddRequestHeadersW(opened.request, u"bad", 3, HTTP_ADDREQ_FLAG_ADD); },
         ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(c.fails()) << c.call;
        EXPECT_EQ(GetLastError(), c.error) << c.call;
    }
}

TEST(WinInetUrlTest, CrackUrlGivesSchemeHostAndPort) {
    struct Case {
        const char16_t* url;
        DWORD error;
        INTERNET_SCHEME scheme;
        const char16_t* host;
        INTERNET_PORT port;
    };
    const Case cases[] = {
        {u"http://server/a/b?c", 0, INTERNET_SCHEME_HTTP, u"server", 80},
        {u"HTTPS://user:pw@server:8443", 0, INTERNET_SCHEME_HTTPS, u"server", 8443},
        {u"http://[::1]:81/x", 0, INTERNET_SCHEME_HTTP, u"::1", 81},
        {u"ftp://server/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, 0, u"", 0},
        {u"http:///path", ERROR_INTERNET_INVALID_URL, 0, u"", 0},
        {u"http://server:99999/", ERROR_INTERNET_INVALID_URL, 0, u"", 0},
    };
    for (const Case& c : cases) {
        URL_COMPONENTSW parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = 1;
        const BOOL cracked = InternetCrackUrlW(c.url, 0, 0, &parts);
        ASSERT_EQ(cracked != FALSE, c.error == 0) << platform::Utf16ToUtf8(c.url);
        if (!cracked) {
            EXPECT_EQ(GetLastError(), c.error);
            continue;
        }
        EXPECT_EQ(parts.nScheme, c.scheme);
        EXPECT_EQ(std::u16string(parts.lpszHostName, parts.dwHostNameLength), c.host);
        EXPECT_EQ(parts.nPort, c.port);
    }

    char16_t host[4];
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 4;
    EXPECT_FALSE(InternetCrackUrlW(u"http://server/", 0, 0, &parts));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(parts.dwHostNameLength, 7u);
}

TEST(WinInetUrlTest, UserAgentStringTellsItsSizeFirst) {
    char probe[1];
    DWORD size = sizeof probe;
    EXPECT_EQ(ObtainUserAgentString(0, probe, &size), E_OUTOFMEMORY);
    std::string text(size, '\0');
    EXPECT_EQ(ObtainUserAgentString(0, text.data(), &size), S_OK);
    EXPECT_TRUE(text.starts_with("Mozilla/5.0"));
    EXPECT_EQ(text.back(), '\0');
}

}  // namespace
