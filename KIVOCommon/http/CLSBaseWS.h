#pragma once
// The web-service layer's functions: retry on a busy server and the interruptible wait; the
// send of a prepared request and the evaluation of its reply; XML documents from text.

#include <map>
#include <memory>
#include <utility>

#include "KIVOCommon/http/DownloadTarget.h"
#include "KIVOCommon/http/ILSHttpRequest.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/WinTypes.h"
#include "platform/xml/XmlDom.h"

namespace CLSBaseWS {

// Waits `milliseconds` in 100 ms steps without dispatching messages. Throws E_ABORT without
// waiting when the informer runs on a timer, and as soon as it asks for shutdown.
void InterruptibleDelay(ILSShutdownInformer* informer, DWORD milliseconds);

// Tells the informer that a back-off wait ended, on every way out of the wait.
class DelayEndGuard {
public:
    explicit DelayEndGuard(ILSShutdownInformer* informer) : informer_(informer) {}
    DelayEndGuard(const DelayEndGuard&) = delete;
    DelayEndGuard& operator=(const DelayEndGuard&) = delete;
    ~DelayEndGuard();

private:
    ILSShutdownInformer* informer_;
};

// The first wait after a 503 or 429 without Retry-After: 30 s, or the test switch
// "Mock.BusyServerDelaySeconds" when set, so that a test of a busy server need not wait.
DWORD FirstBusyServerDelaySeconds();
// Called while a failure of attempt `attempt` (from 0) is being handled: rethrows it unless
// it is a 503 or 429 that may be tried again (`retry`), and otherwise returns the seconds to
// wait, updating the default delay. Enters light-sync mode for every 503 and 429.
DWORD BusyServerWait(const LSHttpError& error, int attempt, DWORD& defaultDelaySeconds,
                     BusyRetry retry = BusyRetry::AfterEvery);
// The wait between two attempts, announced to the informer.
void WaitBeforeRetry(ILSShutdownInformer* informer, DWORD seconds);

// Runs `operation`, trying again up to five attempts in all while it fails with HTTP 503 or
// 429 (a 503 only when `retry` lets it); returns its result. Other failures pass unchanged.
template <class Operation>
auto RetryWhenServerUnavailable(ILSShutdownInformer* informer, Operation operation,
                                BusyRetry retry = BusyRetry::AfterEvery) -> decltype(operation()) {
    DWORD defaultDelaySeconds = FirstBusyServerDelaySeconds();
    for (int attempt = 0;; ++attempt) {
        try {
            return operation();
        } catch (const LSHttpError& error) {
            WaitBeforeRetry(informer, BusyServerWait(error, attempt, defaultDelaySeconds, retry));
        }
    }
}

// The namespace of the SharePoint SOAP web services; the performance log leaves it out of
// SOAP actions.
inline const CStdStr SharePointSoapNamespace{u"http://schemas.microsoft.com/sharepoint/soap/"};
// The reply header that carries a document's ETag.
inline const _bstr_t EtagHeader{u"Etag"};

// Sends a request that is opened and has its headers set: tells the informer of the activity,
// adds the User-Agent header, sends through the request's own send (waiting, retrying a busy
// server, evaluating the reply with notFoundIsOk off and reply-text logging on) and logs the
// time taken when performance logging is on. On return the request holds the accepted
// reply. Throws what the send throws: LSHttpError, E_ABORT (bare) on shutdown, _com_error.
void PerformAsyncVariantSend(const std::unique_ptr<ILSHttpRequest>& request, const CStdStr& url,
                             const _variant_t& body, ILSShutdownInformer* informer);

// Evaluates a completed reply: returns for a 2xx status (after the health-score check and
// optional logging) and for a 404 when `notFoundIsOk`; otherwise throws an LSHttpError with
// the server's most telling error text, the JSON body and the Retry-After seconds.
void ThrowErrorMessage(ILSHttpRequest& request, ILSShutdownInformer* informer, bool notFoundIsOk,
                       bool logResponseText);

// The reply header that carries the server's own error text, URL-encoded.
inline constexpr char16_t kDavErrorHeader[] = u"X-MSDAVEXT_Error";
// For a failed reply whose kDavErrorHeader `header` is not empty: logs its URL-decoded text (a
// text that does not decode is kept as received) and throws an LSHttpError of `status` and
// that text. Returns for an empty header.
void ThrowOnDavErrorHeader(LONG status, const CStdStr& header);

// Enters light-sync mode and pauses (InterruptibleDelay) when the reply's
// X-SharePointHealthScore reaches the configured threshold.
void CheckHealthScore(ILSHttpRequest& request, ILSShutdownInformer* informer);

// "KIVO.Log.WebServiceResp" is not 0 (read on every call).
bool IsWebServiceResponseLoggingOn();

// The reply's Content-Length (its leading digits, 64 bits; one too large for that saturates);
// 0 when missing, no number, negative or unreadable.
ULONGLONG GetContentLength(ILSHttpRequest& request);

// A new "msxml2.DOMDocument", loaded from `text` when that is not empty (a text that does not
// parse leaves it empty). Null only when the document cannot be created and the text is
// empty; with a text, a document that cannot be created raises _com_error(E_POINTER).
IXMLDOMDocument2Ptr LoadXml(const CStdStr& text);

// A new request for the caller to own: the real one, or in a test host the recorder or the
// playback request that "Mock.ILSHttpRequest" asks for (LSComponentFactoryT).
std::unique_ptr<ILSHttpRequest> CreateHttpRequest();

// Thrown by the XMLHTTP download when the reply is larger than the download limit.
class LS_FILE_TOO_LARGE_TO_DOWNLOAD {};

// Request headers of a download, name to value, sent in the map's order.
using DownloadHeaders = std::map<CStdStr, CStdStr>;

// The download limit in bytes: "MaxFileSizeToDownloadMb" (default 200) MiB, read once per
// process.
ULONGLONG GetMaxDownloadBytes();

// Downloads `url` into `localPath` (a new temporary file when empty) and returns that path.
// `progressLabel` (may be empty: no reports) goes with each progress report to `informer`
// (may be null); `etag` (may be null) receives the reply's ETag without surrounding blanks
// and quotes. With `utf8ContentType` the request carries "Content-Type: charset=utf-8";
// `addCacheBuster` appends "?" and the current time in seconds since 1970; `urlEncode`
// percent-encodes the URL first; `notFoundIsOk` accepts a 404; `noCacheWrite` keeps the
// download out of the cache. Through the WinInet engine under the busy-server retry, or,
// when "Mock.ILSHttpRequest" is not 0, through a request of CreateHttpRequest. Throws
// LSHttpError, LSWinInetNS::LSFileTooLargeForDownload or LS_FILE_TOO_LARGE_TO_DOWNLOAD,
// E_ABORT on shutdown, and HRESULTs or _com_error for other failures; a partly written file
// stays on disk.
CStdStr DownloadFile(CStdStr url, CStdStr localPath, const CStdStr& progressLabel, CStdStr* etag,
                     const ILSShutdownInformerPtr& informer, bool utf8ContentType,
                     bool addCacheBuster, bool urlEncode, bool notFoundIsOk, bool noCacheWrite);
// DownloadFile with the request headers given in place of `utf8ContentType`.
CStdStr DownloadFileWithHeaders(CStdStr url, CStdStr localPath, const CStdStr& progressLabel,
                                CStdStr* etag, const ILSShutdownInformerPtr& informer,
                                const DownloadHeaders& headers, bool addCacheBuster, bool urlEncode,
                                bool notFoundIsOk, bool noCacheWrite);
// DownloadFile of `url` as given into `target`, without ETag or extra headers: each try (after a
// busy server's wait too) opens the target again, so that a file the caller holds open is
// emptied and written through its descriptor alone.
void DownloadFileInto(const CStdStr& url, DownloadTarget& target, const CStdStr& progressLabel,
                      const ILSShutdownInformerPtr& informer);
// The XMLHTTP download: receives the whole reply through a request of CreateHttpRequest, then
// copies it into `target`; `urlText` is the caller's URL for the log lines and the send.
// Returns the raw ETag header. A reply larger than the limit (by Content-Length, as its bytes
// arrive, or by the bytes copied) throws LS_FILE_TOO_LARGE_TO_DOWNLOAD; a copy that differs
// from the Content-Length throws LSHttpError 500.
CStdStr DownloadFileWithXMLHttpRequest(const CStdStr& urlText, const CStdStr& finalUrl,
                                       const DownloadHeaders& headers, DownloadTarget& target,
                                       ILSShutdownInformer* informer, bool notFoundIsOk);

}  // namespace CLSBaseWS
