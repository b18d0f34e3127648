/*
 * Downloads one URL to a local file through WinInet in asynchronous mode. DownloadFile opens the
 * target file, connects, and opens a GET with fixed, agent and caller headers. It sends, checks
 * the status, refuses an encoded body, streams the body to the file in blocks up to a byte limit,
 * and returns the ETag. Every call that does not finish at once goes through WaitForPendingIO,
 * which waits on one of three auto-reset events set by StatusCallback. The member mode tells the
 * callback whether a created handle is the connection (0) or the request (1).
 */
#include "KIVOCommon/http/LSWinInetBase.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/UrlCoding.h"
#include "CorvaneCommon/UserAgent.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "platform/LastError.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/net/WinInet.h"
#include "platform/system/Event.h"
#include "platform/system/PosixFile.h"
#include "platform/text/CodePage.h"

namespace LSWinInetNS {
namespace {

// Each wait step is 100 ms, so the 50 steps after a shutdown close allow about 5 s.
constexpr DWORD kWaitStepMilliseconds = 100;
// After a handle was closed for shutdown, how many steps to wait for its completion.
constexpr int kStepsAfterShutdownClose = 50;
// One hour, used for both the send and the receive timeout.
constexpr DWORD kTimeoutMilliseconds = 3'600'000;
// Bytes asked for per InternetReadFile call, for both the download body and a JSON error body.
constexpr DWORD kReadBlockBytes = 1'048'576;
// The most of a failed reply's JSON body read for the error it tells of.
constexpr std::size_t kMaxErrorBodyBytes = 65'536;
constexpr UINT kRequestFailedText = 4042;

HRESULT HResultOfError(DWORD error) {
    // A zero error maps to E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK and would not count as a
    // failure.
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// The platform's own user-agent text, for when the program has none.
CStdStr SystemUserAgent() {
    // The first call only learns, in size, how large the text is. The second call fills a buffer
    // of that size, and only its failure counts.
    char probe[1] = {};
    DWORD size = sizeof probe;
    ObtainUserAgentString(0, probe, &size);
    std::string text(size, '\0');
    const HRESULT hr = ObtainUserAgentString(0, text.data(), &size);
    if (FAILED(hr)) {
        throw hr;
    }
    return CStdStr(platform::Utf8ToUtf16(text.c_str()));
}

// "User-Agent: <agent>", or empty when the program sends no agent of its own.
const CStdStr& UserAgentHeader() {
    // Computed on first use and kept for the process, so a later change of the program's agent
    // does not reach this header. Connect, by contrast, reads the agent again on each call.
    static const CStdStr header = [] {
        const CStdStr agent = GetUserAgent();
        return agent.empty() ? CStdStr() : FormatString(u"User-Agent: %s", agent.c_str());
    }();
    return header;
}

CStdStr HeaderText(const RequestHeaders& headers) {
    CStdStr text;
    for (const auto& [name, value] : headers) {
        // Pairs are joined with CRLF, with no trailing CRLF; an empty list gives empty text.
        if (!text.empty()) {
            text += u"\r\n";
        }
        text += FormatString(u"%s: %s", name.c_str(), value.c_str());
    }
    return text;
}

// The target opened for this try, empty; a failure is a file failure.
int OpenForWriting(DownloadTarget& target) {
    const int file = target.Open();
    if (file < 0) {
        LS_LOG_ERROR << "Failed to open file: " << target.Path() << " Error: " << std::hex << errno;
        throw E_FAIL;
    }
    return file;
}

LONG ProgressBytes(ULONGLONG received) {
    // Counts above INT32_MAX are reported as INT32_MAX, so the LONG never goes negative.
    return static_cast<LONG>(std::min<ULONGLONG>(received, INT32_MAX));
}

}  // namespace

HRESULT LogApiFailure(const char16_t* name) {
    const DWORD error = GetLastError();
    LS_LOG_ERROR << name << " failed " << error;
    return HResultOfError(error);
}

LSWinInetBase::LSWinInetBase(CancelCallback cancel, bool logResponseHeaders, ULONGLONG limit)
    : isCancelled(std::move(cancel)),
      connectEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      requestEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      completeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      logResponses(logResponseHeaders),
      maxDownloadBytes(limit) {}

LSWinInetBase::~LSWinInetBase() {
    // Request, connection and session handles are closed in that order, each before the handle it
    // was opened on; null handles are skipped.
    for (HINTERNET handle : {request, connect, internet}) {
        if (handle != nullptr) {
            InternetCloseHandle(handle);
        }
    }
    for (HANDLE event : {completeEvent, requestEvent, connectEvent}) {
        if (event != INVALID_HANDLE_VALUE && event != nullptr) {
            CloseHandle(event);
        }
    }
}

void LSWinInetBase::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                                   DWORD) {
    // The context is read back as the engine pointer; a zero context or missing information is
    // ignored.
    if (context == 0 || information == nullptr) {
        return;
    }
    auto& engine = *reinterpret_cast<LSWinInetBase*>(context);
    const auto& result = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
    // While mode is 0 a created handle is stored as the connection, and while it is 1 as the
    // request; the matching event is then set. A completion is only recorded in mode 1, with its
    // error code left in asyncError for AwaitPending.
    if (status == INTERNET_STATUS_HANDLE_CREATED) {
        const auto handle = reinterpret_cast<HINTERNET>(result.dwResult);
        (engine.mode == 0 ? engine.connect : engine.request) = handle;
        SetEvent(engine.mode == 0 ? engine.connectEvent : engine.requestEvent);
    } else if (status == INTERNET_STATUS_REQUEST_COMPLETE && engine.mode == 1) {
        engine.asyncError = result.dwError;
        SetEvent(engine.completeEvent);
    }
}

bool LSWinInetBase::WaitForPendingIO(const char16_t* call, HINTERNET& handle, HANDLE event) {
    const DWORD error = GetLastError();
    // A forced retry reported at once returns true without waiting. Any error other than
    // ERROR_IO_PENDING is logged and thrown as an HRESULT.
    if (error == ERROR_INTERNET_FORCE_RETRY) {
        LS_LOG_DIAG << "immediate force retry";
        return true;
    }
    if (error != ERROR_IO_PENDING) {
        throw LogApiFailure(call);
    }
    bool closedForShutdown = false;
    try {
        return AwaitPending(handle, event, closedForShutdown);
    } catch (...) {
        // The pending operation may still write into the caller's buffer: end it first.
        if (!closedForShutdown && handle != nullptr) {
            InternetCloseHandle(handle);
            handle = nullptr;
        }
        throw;
    }
}

bool LSWinInetBase::AwaitPending(HINTERNET& handle, HANDLE event, bool& closedForShutdown) {
    // Each 100 ms step first checks the cancel callback. On cancellation the handle is closed
    // once, and the completion then gets 50 more steps before E_ABORT. A completion that arrives
    // after the close is also E_ABORT.
    for (int stepsAfterClose = 0;;) {
        if (!closedForShutdown && handle != nullptr && isCancelled && isCancelled()) {
            LS_LOG_ERROR << "Exiting pending IO due to shutdown";
            InternetCloseHandle(handle);
            handle = nullptr;
            closedForShutdown = true;
        }
        const DWORD waited = WaitForSingleObject(event, kWaitStepMilliseconds);
        if (waited == WAIT_TIMEOUT) {
            if (closedForShutdown && ++stepsAfterClose >= kStepsAfterShutdownClose) {
                LS_LOG_ERROR << "No completion of pending IO after closing for shutdown";
                throw E_ABORT;
            }
            continue;
        }
        if (waited != WAIT_OBJECT_0) {
            LS_LOG_ERROR << "Failed waiting for event " << waited << " - " << GetLastError();
            throw LogApiFailure(u"WaitForSingleObject");
        }
        if (closedForShutdown) {
            throw E_ABORT;
        }
        // An asyncError of 0 means success (false). ERROR_INTERNET_FORCE_RETRY asks the caller to
        // send again (true). Any other code is thrown as its HRESULT.
        if (asyncError == 0) {
            return false;
        }
        if (asyncError == ERROR_INTERNET_FORCE_RETRY) {
            LS_LOG_DIAG << "pending force retry";
            return true;
        }
        LS_LOG_ERROR << "Error waiting for pending IO " << asyncError;
        throw HRESULT_FROM_WIN32(asyncError);
    }
}

void LSWinInetBase::SetTimeouts(HINTERNET handle) {
    DWORD timeout = kTimeoutMilliseconds;
    // A failure to set either timeout is only logged, and the request goes on.
    if (!InternetSetOptionW(handle, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout)) {
        LS_LOG_ERROR << "InternetSetOption INTERNET_OPTION_SEND_TIMEOUT failed " << GetLastError();
    }
    if (!InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout)) {
        LS_LOG_ERROR << "InternetSetOption INTERNET_OPTION_RECEIVE_TIMEOUT failed "
                     << GetLastError();
    }
}

void LSWinInetBase::Connect(const CStdStr& host, INTERNET_PORT port,
                            const std::optional<platform::UrlCredentials>& credentials) {
    CStdStr agent = GetUserAgent();
    if (agent.empty()) {
        agent = SystemUserAgent();
    }
    // INTERNET_FLAG_ASYNC makes later calls able to return with ERROR_IO_PENDING and report their
    // progress through StatusCallback.
    internet = InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                             INTERNET_FLAG_ASYNC);
    if (internet == nullptr) {
        throw LogApiFailure(u"InternetOpen");
    }
    if (InternetSetStatusCallbackW(internet, &StatusCallback) == INTERNET_INVALID_STATUS_CALLBACK) {
        throw LogApiFailure(u"InternetSetStatusCallback");
    }
    BOOL decoding = TRUE;
    // HTTP decoding lets WinInet undo the gzip and deflate encodings that the Accept-Encoding
    // header in OpenRequest asks the server for.
    if (!InternetSetOptionW(internet, INTERNET_OPTION_HTTP_DECODING, &decoding, sizeof decoding)) {
        const DWORD error = GetLastError();
        LS_LOG_ERROR << "InternetSetOption INTERNET_OPTION_HTTP_DECODING failed " << error;
        throw HResultOfError(error);
    }
    mode = 0;
    // The URL's user and password sign in as the service's other calls do; without them the
    // server's Negotiate challenge is answered with the user's own ticket.
    const LPCWSTR user = credentials ? credentials->user.c_str() : nullptr;
    const LPCWSTR password = credentials ? credentials->password.c_str() : nullptr;
    // The handle may also come through the callback; a pending call leaves it to that.
    if (HINTERNET created = InternetConnectW(internet, host.c_str(), port, user, password,
                                             INTERNET_SERVICE_HTTP, 0, Context())) {
        connect = created;
    } else {
        // While the connect is pending, a cancellation closes the session handle itself.
        WaitForPendingIO(u"InternetConnect", internet, connectEvent);
    }
}

void LSWinInetBase::OpenRequest(const CStdStr& url, const CStdStr& headerText, bool noCacheWrite) {
    LS_LOG_DIAG << "Opening "
                << "GET"
                << " : " << url;
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    // A nonzero length with a null pointer makes InternetCrackUrl return a pointer into url and
    // the host's length, not a copy.
    parts.dwHostNameLength = 1;
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts) || parts.lpszHostName == nullptr ||
        parts.dwHostNameLength == 0) {
        throw LogApiFailure(u"InternetCrackUrl");
    }
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    // The port comes from the URL, and the URL's user-info, when present, becomes the connection's
    // user and password.
    Connect(CStdStr(std::u16string(parts.lpszHostName, parts.dwHostNameLength)), parts.nPort,
            platform::UrlCredentialsOf(url));
    const CStdStr path = ExtractServerRelativePathFromAbsolutePath(url);
    // Mode 1 from here on, so the callback treats created handles as the request and records
    // completions.
    mode = 1;
    const DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0) |
                        (noCacheWrite ? INTERNET_FLAG_NO_CACHE_WRITE : 0);
    LPCWSTR acceptTypes[] = {u"*/*", nullptr};
    if (HINTERNET created = HttpOpenRequestW(connect, u"GET", path.c_str(), nullptr, nullptr,
                                             acceptTypes, flags, Context())) {
        request = created;
    } else {
        WaitForPendingIO(u"HttpOpenRequest", connect, requestEvent);
    }
    SetTimeouts(request);
    // Headers go out in this order: Accept-Encoding, then the User-Agent line when the program has
    // its own agent, then the caller's headers, all CRLF-separated. ADD with REPLACE replaces a
    // header already present.
    CStdStr headers = u"Accept-Encoding: gzip, deflate";
    if (!UserAgentHeader().empty()) {
        headers += u"\r\n" + UserAgentHeader();
    }
    if (!headerText.empty()) {
        headers += u"\r\n" + headerText;
    }
    if (!HttpAddRequestHeadersW(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
        WaitForPendingIO(u"HttpAddRequestHeaders", request, completeEvent);
    }
}

bool LSWinInetBase::SendRequestOnce() {
    // True from HttpSendRequestW means the send finished at once, with no retry asked.
    if (HttpSendRequestW(request, nullptr, 0, nullptr, 0)) {
        return false;
    }
    const bool forceRetry = WaitForPendingIO(u"HttpEndRequest", request, completeEvent);
    LS_LOG_DIAG << "force retry " << (forceRetry ? 1 : 0);
    return forceRetry;
}

DWORD LSWinInetBase::SendRequest() {
    for (int pass = 0;; ++pass) {
        // A forced retry sends once more, and a retry asked by that second send is not followed. A
        // 401 on the first pass sends again and a second 401 is returned: 401 then 200 gives 200,
        // while 401 then 401 gives 401 for CheckResponseStatus to throw.
        if (SendRequestOnce()) {
            SendRequestOnce();
        }
        if (logResponses) {
            LogAllResponseHeaders();
        }
        const DWORD status = QueryStatusCode();
        if (status != 401 || pass == 1) {
            return status;
        }
    }
}

DWORD LSWinInetBase::QueryStatusCode() const {
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                        nullptr)) {
        throw LogApiFailure(u"HttpQueryInfo");
    }
    return status;
}

std::optional<CStdStr> LSWinInetBase::QueryHeader(HINTERNET handle, DWORD level,
                                                  const CStdStr* customName) {
    // For HTTP_QUERY_CUSTOM, the buffer carries the header name in and the value out. 200 UTF-16
    // units are 400 bytes. On ERROR_INSUFFICIENT_BUFFER, size holds the bytes needed, so size / 2
    // is the number of units to resize to before the second query.
    std::u16string buffer = customName != nullptr ? customName->c_str() : u"";
    buffer.resize(200);
    DWORD size = 400;
    BOOL found = HttpQueryInfoW(handle, level, buffer.data(), &size, nullptr);
    DWORD error = found ? 0 : GetLastError();
    if (error == ERROR_HTTP_HEADER_NOT_FOUND) {
        return std::nullopt;
    }
    if (error == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size / 2);
        size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
        found = HttpQueryInfoW(handle, level, buffer.data(), &size, nullptr);
    }
    if (!found) {
        LS_LOG_ERROR << "Failed to get header "
                     << (customName != nullptr ? customName->c_str() : u"");
        return std::nullopt;
    }
    return CStdStr(buffer.c_str());
}

std::optional<CStdStr> LSWinInetBase::QueryHeader(DWORD level) const {
    return QueryHeader(request, level);
}

void LSWinInetBase::LogAllResponseHeaders() const {
    const std::optional<CStdStr> headers = QueryHeader(HTTP_QUERY_RAW_HEADERS_CRLF);
    // Only with diagnostic logging at verbose level 1 are the headers logged, in pieces at warning
    // level, with the sensitive ones redacted.
    if (headers && LSDiag::DiagLoggingEnabled && VLOG_IS_ON(1)) {
        LogLongText(RedactSensitiveHeaders(*headers).c_str(), __FILE__, __LINE__,
                    [](const char* piece, const char* file, int line) {
                        RedactedLogLine(file, line, google::GLOG_WARNING).stream() << piece;
                    });
    }
}

void LSWinInetBase::CheckResponseStatus(bool notFoundIsOk) {
    const DWORD status = QueryStatusCode();
    LS_LOG_DIAG << "Response:" << status;
    if (status >= 200 && status <= 299) {
        return;
    }
    // A non-2xx reply is first handed, with its DAV error header (empty when absent), to
    // CLSBaseWS::ThrowOnDavErrorHeader, before the 404 exemption applies.
    const CStdStr davErrorName = CLSBaseWS::kDavErrorHeader;
    CLSBaseWS::ThrowOnDavErrorHeader(
        static_cast<LONG>(status),
        QueryHeader(request, HTTP_QUERY_CUSTOM, &davErrorName).value_or(CStdStr()));
    if (status == 404 && notFoundIsOk) {
        return;
    }
    LS_LOG_ERROR << "web services Request failed: status:" << status;
    // The reply's status text replaces this default message unless it is missing or empty.
    // Retry-After is read as whole seconds through ToInt.
    CStdStr message(kRequestFailedText);
    if (const std::optional<CStdStr> text = QueryHeader(HTTP_QUERY_STATUS_TEXT);
        text && !text->empty()) {
        message = *text;
    }
    LSHttpError error(static_cast<LONG>(status), message);
    error.responseBody = JsonErrorBody();
    if (const std::optional<CStdStr> retryAfter = QueryHeader(HTTP_QUERY_RETRY_AFTER);
        retryAfter && !retryAfter->empty()) {
        error.retryAfterSeconds = ToInt(*retryAfter);
    }
    throw error;
}

void LSWinInetBase::CheckContentEncoding() const {
    const std::optional<CStdStr> encoding = QueryHeader(HTTP_QUERY_CONTENT_ENCODING);
    // Any nonempty Content-Encoding header fails the download with E_FAIL before a byte is
    // written.
    if (encoding && !encoding->empty()) {
        LS_LOG_ERROR << "Response has encoding " << *encoding;
        throw E_FAIL;
    }
}

DWORD LSWinInetBase::ReadBlock(std::vector<BYTE>& buffer) {
    DWORD read = 0;
    // The byte count is the one WinInet sets, also when the read went pending; zero marks the end
    // of the body.
    if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        WaitForPendingIO(u"InternetReadFile", request, completeEvent);
    }
    return read;
}

CStdStr LSWinInetBase::JsonErrorBody() {
    const CStdStr typeName = u"Content-Type";
    CStdStr type = QueryHeader(request, HTTP_QUERY_CUSTOM, &typeName).value_or(CStdStr());
    // Only a Content-Type containing application/json, in any case, gets its body read; otherwise
    // the error carries an empty body.
    if (type.MakeLower().find(u"application/json") == CStdStr::npos) {
        return CStdStr();
    }
    std::string body;
    try {
        std::vector<BYTE> buffer(kReadBlockBytes);
        // Reads continue while at most 64 KiB has been gathered. Example: a 100-byte body is
        // returned once the next read gives 0. A body that passes 65,536 bytes before its end, or
        // a failed read, gives empty text.
        while (body.size() <= kMaxErrorBodyBytes) {
            const DWORD read = ReadBlock(buffer);
            if (read == 0) {
                return CStdStr(platform::Utf8ToUtf16(body));
            }
            body.append(reinterpret_cast<const char*>(buffer.data()), read);
        }
    } catch (...) {
        LS_LOG_ERROR << "The body of the failed reply could not be read";
    }
    return CStdStr();  // cut short, or too long: not the whole error
}

void LSWinInetBase::ReadBody(int file, const CStdStr& localPath, ILSShutdownInformer* informer,
                             const CStdStr& progressLabel) {
    std::vector<BYTE> buffer(kReadBlockBytes);
    ULONGLONG received = 0;
    for (int block = 1;; ++block) {
        LS_LOG_DIAG << "Read block " << block;
        const DWORD read = ReadBlock(buffer);
        if (read == 0) {
            return;
        }
        received += read;
        // The limit is checked before the block is written, so an oversize download stops with the
        // file holding only the earlier blocks.
        if (received > maxDownloadBytes) {
            LS_LOG_DIAG << "Content length:" << received
                        << " is larger than permitted download size: " << maxDownloadBytes;
            throw LSFileTooLargeForDownload(maxDownloadBytes);
        }
        // Progress is reported after each block, only when there is both an informer and a label.
        if (informer != nullptr && !progressLabel.empty()) {
            informer->ReportDownloadProgress(_bstr_t(progressLabel.c_str()), 0,
                                             ProgressBytes(received));
        }
        if (!platform::WriteFully(file, buffer.data(), read)) {
            LS_LOG_ERROR << "Error on writing file " << localPath;
            throw E_FAIL;
        }
    }
}

CStdStr LSWinInetBase::DownloadFile(const CStdStr& url, const CStdStr& localPath,
                                    const RequestHeaders& headers, bool notFoundIsOk,
                                    bool noCacheWrite, ILSShutdownInformerPtr informer,
                                    const CStdStr& progressLabel) {
    DownloadTarget target(localPath);
    return DownloadFile(url, target, headers, notFoundIsOk, noCacheWrite, std::move(informer),
                        progressLabel);
}

CStdStr LSWinInetBase::DownloadFile(const CStdStr& url, DownloadTarget& target,
                                    const RequestHeaders& headers, bool notFoundIsOk,
                                    bool noCacheWrite, ILSShutdownInformerPtr informer,
                                    const CStdStr& progressLabel) {
    // The file is opened before any network call, so a file failure throws E_FAIL before
    // connecting.
    const int file = OpenForWriting(target);
    OpenRequest(url, HeaderText(headers), noCacheWrite);
    const DWORD status = SendRequest();
    LS_LOG_DIAG << "GET Status is " << status << " Response is " << url;
    CheckResponseStatus(notFoundIsOk);
    // A 404 that CheckResponseStatus let through returns empty text, with nothing written to the
    // opened file.
    if (notFoundIsOk && status == 404) {
        return CStdStr();
    }
    CheckContentEncoding();
    ReadBody(file, target.Path(), informer, progressLabel);
    const CStdStr etagName = u"Etag";
    // The ETag of the reply, or empty text when it has none.
    return QueryHeader(request, HTTP_QUERY_CUSTOM, &etagName).value_or(CStdStr());
}

}  // namespace LSWinInetNS
