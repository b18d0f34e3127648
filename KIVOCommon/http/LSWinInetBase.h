#pragma once
// One file download with one HTTP GET over the asynchronous Internet API. Every call that
// goes pending is waited for in 100 ms steps on the calling thread, asking the cancel
// callback between steps; the status callback, on the API's threads, only stores a handle or
// an error and signals an event. One engine per download: construct, DownloadFile once,
// destroy.

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "CorvaneCommon/CStdStr.h"
#include "KIVOCommon/http/DownloadTarget.h"
#include "KIVOCommon/http/LSFileTooLargeForDownload.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/net/UrlUserInfo.h"
#include "platform/net/WinInetTypes.h"
#include "platform/system/Handle.h"

namespace LSWinInetNS {

// True when the host is shutting down.
using CancelCallback = std::function<bool()>;
// Request headers, name to value, sent in the map's order.
using RequestHeaders = std::map<CStdStr, CStdStr>;

// Logs "<name> failed <error>" for the thread's last error and returns its HRESULT (E_FAIL
// when the last error is 0).
HRESULT LogApiFailure(const char16_t* name);

class LSWinInetBase {
public:
    // `isCancelled` may be empty. Downloads of more than `maxDownloadBytes` fail.
    LSWinInetBase(CancelCallback isCancelled, bool logResponses, ULONGLONG maxDownloadBytes);
    ~LSWinInetBase();
    LSWinInetBase(const LSWinInetBase&) = delete;
    LSWinInetBase& operator=(const LSWinInetBase&) = delete;

    // GETs `url` into `localPath` (created or truncated) and returns the reply's ETag as
    // sent, or empty. Reports the bytes so far to `informer` (may be null) after each block
    // when `progressLabel` is not empty. A 404 with `notFoundIsOk` leaves the file empty and
    // returns empty. Throws LSHttpError for any other status outside 2xx (with the
    // Retry-After seconds), LSFileTooLargeForDownload as soon as more than the limit has
    // arrived (the file then holds at most the limit), E_ABORT when the cancel callback
    // answers true during a wait, E_FAIL for file failures and an encoded body, and the
    // HRESULT of the failing call otherwise. A partly written file stays on disk.
    CStdStr DownloadFile(const CStdStr& url, const CStdStr& localPath,
                         const RequestHeaders& headers, bool notFoundIsOk, bool noCacheWrite,
                         ILSShutdownInformerPtr informer, const CStdStr& progressLabel);
    // The same into `target`, opened (emptied) once before the request.
    CStdStr DownloadFile(const CStdStr& url, DownloadTarget& target, const RequestHeaders& headers,
                         bool notFoundIsOk, bool noCacheWrite, ILSShutdownInformerPtr informer,
                         const CStdStr& progressLabel);

    // The status callback; `context` is the engine.
    static void StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status, void* information,
                               DWORD informationLength);
    // A reply header's value (`customName` with HTTP_QUERY_CUSTOM); absent when the reply
    // has none or it cannot be read.
    static std::optional<CStdStr> QueryHeader(HINTERNET request, DWORD level,
                                              const CStdStr* customName = nullptr);

private:
    void Connect(const CStdStr& host, INTERNET_PORT port,
                 const std::optional<platform::UrlCredentials>& credentials);
    void OpenRequest(const CStdStr& url, const CStdStr& headerText, bool noCacheWrite);
    DWORD SendRequest();
    bool SendRequestOnce();
    // Waits for the pending operation of `call` on `handle` (the last error says whether it
    // went pending); true when it asks to be sent again.
    bool WaitForPendingIO(const char16_t* call, HINTERNET& handle, HANDLE event);
    // The wait loop of WaitForPendingIO; sets `closedForShutdown` when it closes `handle`.
    bool AwaitPending(HINTERNET& handle, HANDLE event, bool& closedForShutdown);
    void SetTimeouts(HINTERNET handle);
    std::optional<CStdStr> QueryHeader(DWORD level) const;
    DWORD QueryStatusCode() const;
    void LogAllResponseHeaders() const;
    // Throws LSHttpError for a failed status, with the reply's body when it is JSON (the
    // service's own error).
    void CheckResponseStatus(bool notFoundIsOk);
    void CheckContentEncoding() const;
    // Reads the next block of the reply into `buffer`; the bytes read, 0 at its end.
    DWORD ReadBlock(std::vector<BYTE>& buffer);
    // A failed reply's body when it is JSON, read whole up to kMaxErrorBodyBytes; empty for any
    // other reply, or one longer or cut short.
    CStdStr JsonErrorBody();
    void ReadBody(int file, const CStdStr& localPath, ILSShutdownInformer* informer,
                  const CStdStr& progressLabel);
    DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }

    int mode = 0;
    CancelCallback isCancelled;
    HINTERNET internet = nullptr;
    HINTERNET connect = nullptr;
    HINTERNET request = nullptr;
    HANDLE connectEvent = INVALID_HANDLE_VALUE;
    HANDLE requestEvent = INVALID_HANDLE_VALUE;
    HANDLE completeEvent = INVALID_HANDLE_VALUE;
    DWORD asyncError = 0;
    bool logResponses;
    ULONGLONG maxDownloadBytes;
};

}  // namespace LSWinInetNS
