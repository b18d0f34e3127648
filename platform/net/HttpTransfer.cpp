#include "platform/net/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/HttpHeadReader.h"
#include "platform/net/HttpText.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/text/CodePage.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<DWORD> connectTimeout{60'000};
std::atomic<DWORD> inactivityTimeout{3'600'000};

std::mutex authoritiesLock;
std::string authoritiesFile;  // empty: the system's store

std::string AuthoritiesFile() {
    std::lock_guard guard(authoritiesLock);
    return authoritiesFile;
}

constexpr long kMaxRedirects = 10;
// Longest single wait of the transfer loop; cancellation wakes it earlier.
constexpr int kLongestPollMilliseconds = 1000;
// The block in which a streamed body goes to the connection.
constexpr long kUploadBufferBytes = 512 * 1024;

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The environment's proxy exceptions with the loopback addresses added.
std::string NoProxyList() {
    const char* fromEnvironment = std::getenv("no_proxy");
    if (fromEnvironment == nullptr) {
        fromEnvironment = std::getenv("NO_PROXY");
    }
    std::string list = fromEnvironment == nullptr ? "" : fromEnvironment;
    if (list == "*") {
        return list;
    }
    if (!list.empty()) {
        list += ',';
    }
    return list + "localhost,127.0.0.0/8,::1";
}

// The user and password of a request: those given, else those of its URL's user-info (empty
// ones too); nullopt when it has neither.
std::optional<UrlCredentials> CredentialsOf(const HttpRequestSpec& request) {
    return request.credentials ? request.credentials : UrlCredentialsOf(Utf8ToUtf16(request.url));
}

// Credentials: the user and password for any scheme the server asks for; without them the
// signed-on user's own Kerberos ticket, only when the server asks for Negotiate. libcurl never
// reads a user-info itself: the URL it gets has none.
void SetCredentials(CURL* easy, const HttpRequestSpec& request) {
    if (const auto credentials = CredentialsOf(request)) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, Utf16ToUtf8(credentials->user).c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, Utf16ToUtf8(credentials->password).c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    } else {
        // An empty name: GSS-API takes the ticket from the user's credential cache.
        curl_easy_setopt(easy, CURLOPT_USERPWD, ":");
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_NEGOTIATE | CURLAUTH_ONLY);
    }
}

bool IsSecure(const std::string& url) {
    return url.size() > 8 && EqualsAsciiNoCase(std::string_view(url).substr(0, 8), "https://");
}

// A redirect to `location` that was not followed because it goes to another scheme.
DWORD RefusedRedirectError(std::string_view location) {
    location = location.substr(std::min(location.find_first_not_of(" \t"), location.size()));
    return location.size() > 7 && EqualsAsciiNoCase(location.substr(0, 7), "http://")
               ? ERROR_INTERNET_HTTPS_TO_HTTP_ON_REDIR
               : ERROR_HTTP_REDIRECT_FAILED;
}

// `refusedRedirect`: the error of a redirect that is not followed when the last response was
// one, else 0.
DWORD ErrorNumberOf(CURLcode code, long osError, bool cancelled, DWORD refusedRedirect) {
    if (cancelled) {
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    switch (code) {
        case CURLE_OK:
            return 0;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return osError == ECONNRESET || osError == EPIPE ? ERROR_INTERNET_CONNECTION_RESET
                                                             : ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_UNSUPPORTED_PROTOCOL:  // a redirect elsewhere, or no HTTP reply at all
            return refusedRedirect != 0 ? refusedRedirect : ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_PEER_FAILED_VERIFICATION:
            return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// The state of one Run, reached from libcurl's callbacks.
struct RunState {
    HttpTransferSink& sink;
    const std::atomic<bool>& cancelled;
    HttpBodySource* source;  // null: no streamed body
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
    HttpHeadReader head{sink};
    ULONGLONG sent = 0;         // bytes of the streamed body handed to libcurl since its start
    bool sourceFailed = false;  // the streamed body could not be read, or ended early

    void Touch() { lastActivity = Clock::now(); }
};

size_t HeaderCallback(char* data, size_t size, size_t count, void* context) {
    auto& run = *static_cast<RunState*>(context);
    run.Touch();
    run.head.OnLine(std::string_view(data, size * count));
    return size * count;
}

size_t BodyCallback(char* data, size_t size, size_t count, void* context) {
    auto& run = *static_cast<RunState*>(context);
    run.Touch();
    run.head.Settle();  // a challenge with a body is not answered: it is the reply
    return run.sink.OnBody(std::string_view(data, size * count)) ? size * count : 0;
}

// Hands libcurl the next bytes of the streamed body; a read failure or an end before the
// announced size aborts the transfer.
size_t ReadCallback(char* buffer, size_t size, size_t count, void* context) {
    auto& run = *static_cast<RunState*>(context);
    run.Touch();
    if (run.cancelled.load()) {
        return CURL_READFUNC_ABORT;
    }
    const size_t wanted =
        static_cast<size_t>(std::min<ULONGLONG>(size * count, run.source->Size() - run.sent));
    if (wanted == 0) {
        return 0;
    }
    size_t read = 0;
    if (!run.source->Read(buffer, wanted, read) || read == 0 || read > wanted) {
        run.sourceFailed = true;
        return CURL_READFUNC_ABORT;
    }
    run.sent += read;
    return read;
}

// libcurl goes back to the start of the body to send it again (a redirect, a sign-in
// challenge); other positions are not offered.
int SeekCallback(void* context, curl_off_t offset, int origin) {
    auto& run = *static_cast<RunState*>(context);
    if (origin != SEEK_SET || offset != 0 || !run.source->Rewind()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    run.sent = 0;
    return CURL_SEEKFUNC_OK;
}

// Holds an easy handle in its multi handle for one run: libcurl calls back into the run's state
// until the handle leaves (a transfer that ends early reports its end as it leaves), so it
// leaves before that state is gone, on every return.
class MultiMember {
public:
    MultiMember(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        curl_multi_add_handle(multi_, easy_);
    }
    ~MultiMember() { curl_multi_remove_handle(multi_, easy_); }
    MultiMember(const MultiMember&) = delete;
    MultiMember& operator=(const MultiMember&) = delete;

private:
    CURLM* const multi_;
    CURL* const easy_;
};

int ProgressCallback(void* context, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto& run = *static_cast<RunState*>(context);
    if (down != run.lastDown || up != run.lastUp) {
        run.lastDown = down;
        run.lastUp = up;
        run.Touch();
    }
    return run.cancelled.load() ? 1 : 0;
}

curl_slist* HeaderList(const HttpRequestSpec& request) {
    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        hasContentType = hasContentType || EqualsAsciiNoCase(name, "content-type");
        // "Name;" is libcurl's form of a header with an empty value.
        list = curl_slist_append(list, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    list = curl_slist_append(list, "Expect:");
    if ((request.body || request.bodySource) && !hasContentType) {
        list = curl_slist_append(list, "Content-Type:");
    }
    return list;
}

// The streamed body of `run`, sent with its size as Content-Length.
void SetStreamedBody(CURL* easy, RunState& run) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(run.source->Size()));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadCallback);
    curl_easy_setopt(easy, CURLOPT_READDATA, &run);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, SeekCallback);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &run);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
}

void SetMethodAndBody(CURL* easy, const HttpRequestSpec& request, RunState& run) {
    const bool hasBody = request.body || request.bodySource;
    if (request.method == "HEAD" && !hasBody) {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    if (request.bodySource) {
        SetStreamedBody(easy, run);
    } else if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.method != (hasBody ? "POST" : "GET")) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
}

}  // namespace

struct HttpTransfer::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;

    ~Handles() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);  // out of the multi handle since its run returned
        }
        curl_slist_free_all(headers);
        curl_multi_cleanup(multi);
    }
};

HttpTimeouts HttpTransfer::Timeouts() {
    return HttpTimeouts{connectTimeout.load(), inactivityTimeout.load()};
}

void HttpTransfer::SetTimeouts(const HttpTimeouts& timeouts) {
    connectTimeout = timeouts.connectMilliseconds;
    inactivityTimeout = timeouts.inactivityMilliseconds;
}

void HttpTransfer::SetCertificateAuthorities(std::string path) {
    std::lock_guard guard(authoritiesLock);
    authoritiesFile = std::move(path);
}

HttpTransfer::HttpTransfer() : handles_(std::make_unique<Handles>()) {
    InitialiseCurlOnce();
    handles_->multi = curl_multi_init();
}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::Cancel() {
    cancelled_ = true;
    if (handles_->multi != nullptr) {
        curl_multi_wakeup(handles_->multi);
    }
}

DWORD HttpTransfer::Run(const HttpRequestSpec& request, HttpTransferSink& sink) {
    return Run(request, sink, Timeouts());
}

DWORD HttpTransfer::Run(const HttpRequestSpec& request, HttpTransferSink& sink,
                        const HttpTimeouts& timeouts) {
    if (cancelled_) {
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    Handles& h = *handles_;
    if (h.multi == nullptr || h.easy != nullptr || (h.easy = curl_easy_init()) == nullptr) {
        return ERROR_INTERNET_INTERNAL_ERROR;
    }
    const std::string noProxy = NoProxyList();
    const std::string authorities = AuthoritiesFile();
    RunState run{sink, cancelled_, request.bodySource.get()};
    // Every transfer sends the streamed body from its first byte.
    if (run.source != nullptr && !run.source->Rewind()) {
        return ERROR_READ_FAULT;
    }
    CURL* easy = h.easy;
    h.headers = HeaderList(request);
    const std::string url = WithoutUrlUserInfo(request.url);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never drops TLS.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     IsSecure(request.url) ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!authorities.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, authorities.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Clean-up leaves a name resolution that is still running to end by itself, so a
    // cancelled transfer returns at once.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(timeouts.connectMilliseconds));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, h.headers);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, BodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &run);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    SetCredentials(easy, request);
    SetMethodAndBody(easy, request, run);
    const MultiMember member(h.multi, easy);

    const auto inactivity = std::chrono::milliseconds(timeouts.inactivityMilliseconds);
    int running = 1;
    for (;;) {
        if (curl_multi_perform(h.multi, &running) != CURLM_OK) {
            return ERROR_INTERNET_INTERNAL_ERROR;
        }
        if (running == 0) {
            break;
        }
        if (cancelled_) {
            return ERROR_INTERNET_OPERATION_CANCELLED;
        }
        const auto idle = Clock::now() - run.lastActivity;
        if (idle >= inactivity) {
            return ERROR_INTERNET_TIMEOUT;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(inactivity - idle);
        const int wait =
            static_cast<int>(std::min<long long>(left.count() + 1, kLongestPollMilliseconds));
        curl_multi_poll(h.multi, nullptr, 0, wait, nullptr);
    }
    int left = 0;
    CURLcode code = CURLE_OK;
    while (CURLMsg* message = curl_multi_info_read(h.multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            code = message->data.result;
        }
    }
    if (run.sourceFailed) {
        return ERROR_READ_FAULT;
    }
    if (code == CURLE_OK) {
        run.head.Settle();  // a challenge that ended the transfer is its reply
    }
    long osError = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    return ErrorNumberOf(code, osError, cancelled_ && code != CURLE_OK,
                         run.head.Redirecting() ? RefusedRedirectError(run.head.Location()) : 0);
}

}  // namespace platform
