/*
 * Downloads a URL into a file by one of two paths, both held to the process-wide download limit.
 * DownloadFile and DownloadFileWithHeaders build the final URL and the target, DownloadFileInto
 * passes its own, and all three meet in DownloadToTarget. That function takes the XMLHTTP path
 * when the request factory's mock mode is not 0, and otherwise runs the WinInet engine under the
 * busy-server retry. The XMLHTTP path sends the request, checks the Content-Length, then copies
 * the reply stream into the target through CopyToFile.
 */
#include <cerrno>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/UrlCoding.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSComponentFactoryT.h"
#include "KIVOCommon/http/LSHttpRequest.h"
#include "KIVOCommon/http/LSHttpRequestPlayback.h"
#include "KIVOCommon/http/LSHttpRequestRecorder.h"
#include "KIVOCommon/http/LSWinInetBase.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "platform/LastError.h"
#include "platform/com/ComError.h"
#include "platform/com/IStream.h"
#include "platform/system/Clock.h"
#include "platform/system/FileApi.h"
#include "platform/system/PosixFile.h"
#include "platform/text/FileTime.h"

namespace CLSBaseWS {
namespace {

using HttpRequestFactory =
    LSComponentFactoryT<ILSHttpRequest, LSHttpRequest, LSHttpRequestMocks::LSHttpRequestRecorder,
                        LSHttpRequestMocks::LSHttpRequestPlayback>;

constexpr ULONG kCopyBlockBytes = 8192;
// Resource text ids of the length-mismatch message, which CopyToFile builds as text, bytes copied,
// text, announced length.
constexpr UINT kIncompleteDownloadText = 4045;
constexpr UINT kAnnouncedLengthText = 4046;

// Read once per process; on unless the setting is 0.
bool LogWebContentText() {
    static const bool log =
        LSSetting::GetInstance().GetUserDword(u"KIVO.Log.WebContentTextResp", 1) != 0;
    return log;
}

// FILETIME counts 100 ns ticks, so the difference from the epoch divided by 10,000,000 gives whole
// seconds.
long long SecondsSince1970() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return static_cast<long long>((platform::FileTimeTicks(now) - platform::kUnixEpochTicks) /
                                  10'000'000);
}

[[noreturn]] void ThrowTooLarge(ULONGLONG length) {
    LS_LOG_DIAG << "Content length:" << length
                << " is larger than permitted download size: " << GetMaxDownloadBytes();
    throw LS_FILE_TOO_LARGE_TO_DOWNLOAD();
}

// The reply's stream object as IStream.
IStreamPtr StreamOf(IUnknown* object) {
    LS_LOG_DIAG << "Is IStream";
    IStreamPtr stream;
    // A null object counts as lacking the interface, and both cases end in a bare E_FAIL; any
    // other failed query is raised as _com_error.
    const HRESULT hr =
        object == nullptr
            ? E_NOINTERFACE
            : object->QueryInterface(uuidof<IStream>(), reinterpret_cast<void**>(&stream));
    if (hr == E_NOINTERFACE) {
        LS_LOG_ERROR << "Failed to retrieve ISTREAM";
        throw E_FAIL;
    }
    if (FAILED(hr)) {
        _com_issue_error(hr);
    }
    return stream;
}

// Copies the reply's stream into the target; its length is checked against the limit and a
// non-zero Content-Length.
void CopyToFile(IStream& stream, DownloadTarget& target, const CStdStr& finalUrl,
                ULONGLONG contentLength) {
    // The target is first opened here, after the reply was accepted; a negative descriptor is
    // thrown as a bare E_INVALIDARG.
    const int file = target.Open();
    if (file < 0) {
        LS_LOG_ERROR << "Could not open file:" << target.Path();
        throw E_INVALIDARG;
    }
    BYTE block[kCopyBlockBytes];
    ULONGLONG copied = 0;
    ULONG read = 0;
    while (SUCCEEDED(stream.Read(block, kCopyBlockBytes, &read)) && read > 0) {
        copied += read;
        // The limit is checked before each write, so the file never exceeds it: with the default
        // 209,715,200 bytes, a block that takes the total to 209,715,201 is dropped and throws.
        if (copied > GetMaxDownloadBytes()) {
            ThrowTooLarge(copied);
        }
        // errno is translated only for the log; the caller gets a bare E_FAIL, and the bytes
        // written so far stay in the file.
        if (!platform::WriteFully(file, block, read)) {
            LS_LOG_ERROR << "WriteFile fails with: "
                         << LogHr(HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(errno)));
            throw E_FAIL;
        }
    }
    // A Content-Length of 0 means unknown and skips the check; otherwise a mismatch such as 1,000
    // bytes announced and 800 copied throws LSHttpError 500.
    if (contentLength != 0 && contentLength != copied) {
        CStdStr message(kIncompleteDownloadText);
        message += FormatString(u"%I64u", copied) + CStdStr(kAnnouncedLengthText) +
                   FormatString(u"%I64u", contentLength);
        LS_LOG_ERROR << message;
        LS_LOG_ERROR << "Download file was " << finalUrl;
        throw LSHttpError(500, message);
    }
}

// `finalUrl` into `target`, through the WinInet engine under the busy-server retry or the
// XMLHTTP download as the mock mode says; the raw ETag.
CStdStr DownloadToTarget(const CStdStr& urlText, const CStdStr& finalUrl, DownloadTarget& target,
                         const DownloadHeaders& headers, const CStdStr& progressLabel,
                         const ILSShutdownInformerPtr& informer, bool notFoundIsOk,
                         bool noCacheWrite) {
    // In mock mode the download goes through CreateHttpRequest, so a recorder or playback request
    // sees it, and RetryWhenServerUnavailable does not wrap it here.
    if (HttpRequestFactory::GetMockMode() != 0) {
        return DownloadFileWithXMLHttpRequest(urlText, finalUrl, headers, target, informer,
                                              notFoundIsOk);
    }
    LSWinInetNS::CancelCallback isCancelled;
    // The callback keeps its own copy of the informer pointer; without an informer it stays empty.
    if (informer) {
        isCancelled = [informer] { return informer->GetIsShutdownRequested() == VARIANT_TRUE; };
    }
    // Each attempt, including one after a busy-server wait, reports activity and builds a new
    // engine that takes the target again.
    return RetryWhenServerUnavailable(informer, [&] {
        if (informer) {
            informer->raw_NotifyActivity();
        }
        LSWinInetNS::LSWinInetBase engine(isCancelled, IsWebServiceResponseLoggingOn(),
                                          GetMaxDownloadBytes());
        return engine.DownloadFile(finalUrl, target, headers, notFoundIsOk, noCacheWrite, informer,
                                   progressLabel);
    });
}

}  // namespace

// Shifting by 20 turns MiB into bytes: the default 200 gives 209,715,200, and no DWORD can
// overflow the 64-bit result.
ULONGLONG GetMaxDownloadBytes() {
    static const ULONGLONG bytes =
        ULONGLONG{LSSetting::GetInstance().GetUserDword(u"MaxFileSizeToDownloadMb", 200)} << 20;
    return bytes;
}

CStdStr DownloadFile(CStdStr url, CStdStr localPath, const CStdStr& progressLabel, CStdStr* etag,
                     const ILSShutdownInformerPtr& informer, bool utf8ContentType,
                     bool addCacheBuster, bool urlEncode, bool notFoundIsOk, bool noCacheWrite) {
    DownloadHeaders headers;
    if (utf8ContentType) {
        headers[u"Content-Type"] = u"charset=utf-8";
    }
    return DownloadFileWithHeaders(std::move(url), std::move(localPath), progressLabel, etag,
                                   informer, headers, addCacheBuster, urlEncode, notFoundIsOk,
                                   noCacheWrite);
}

CStdStr DownloadFileWithHeaders(CStdStr url, CStdStr localPath, const CStdStr& progressLabel,
                                CStdStr* etag, const ILSShutdownInformerPtr& informer,
                                const DownloadHeaders& headers, bool addCacheBuster, bool urlEncode,
                                bool notFoundIsOk, bool noCacheWrite) {
    // The plain url stays the text for the logs and the XMLHTTP send; only finalUrl gets the
    // encoding and the cache buster.
    CStdStr finalUrl = urlEncode ? CStdStr(UrlEncode(false, url)) : url;
    if (addCacheBuster) {
        finalUrl += FormatString(u"?%I64d", SecondsSince1970());
    }
    DownloadTarget target(localPath.empty() ? GetTempFilePath() : localPath);
    const CStdStr rawEtag = DownloadToTarget(url, finalUrl, target, headers, progressLabel,
                                             informer, notFoundIsOk, noCacheWrite);
    // Blanks and double quotes are stripped from both ends, so a quoted "abc" with a trailing
    // blank becomes abc.
    if (etag != nullptr) {
        *etag = rawEtag;
        etag->TrimLeft(u" \"").TrimRight(u" \"");
    }
    return target.Path();
}

void DownloadFileInto(const CStdStr& url, DownloadTarget& target, const CStdStr& progressLabel,
                      const ILSShutdownInformerPtr& informer) {
    // The URL serves as both log text and address, with no encoding, cache buster, headers, 404
    // acceptance or cache bypass.
    DownloadToTarget(url, url, target, {}, progressLabel, informer, false, false);
}

CStdStr DownloadFileWithXMLHttpRequest(const CStdStr& urlText, const CStdStr& finalUrl,
                                       const DownloadHeaders& headers, DownloadTarget& target,
                                       ILSShutdownInformer* informer, bool notFoundIsOk) {
    const std::unique_ptr<ILSHttpRequest> request = CreateHttpRequest();
    LS_LOG_DIAG << "Opening address:" << urlText;
    // Opened asynchronously with an empty user and password; a failed open is thrown as a bare
    // HRESULT.
    const HRESULT hr =
        request->open(u"GET", finalUrl.c_str(), _variant_t(true), _variant_t(u""), _variant_t(u""));
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to open request object" << LogHr(hr);
        throw hr;
    }
    for (const auto& [name, value] : headers) {
        request->setRequestHeader(name.c_str(), value.c_str());
    }
    // The request stops the reply as soon as more than the limit has come.
    request->LimitResponseBytes(GetMaxDownloadBytes());
    try {
        request->PerformAsyncVariantSend(urlText, vtMissing, informer, notFoundIsOk,
                                         LogWebContentText());
    } catch (const LSHttpError& error) {
        // Only the request's too-large status is translated; every other HTTP error passes on
        // unchanged.
        if (error.status == kXmlHttpReplyTooLarge) {
            LS_LOG_DIAG << "Reply is larger than permitted download size: "
                        << GetMaxDownloadBytes();
            throw LS_FILE_TOO_LARGE_TO_DOWNLOAD();
        }
        throw;
    }
    const CStdStr etag(request->getResponseHeader(EtagHeader));
    const ULONGLONG contentLength = GetContentLength(*request);
    // A reply that announces more than the limit is refused before any byte is copied; a missing
    // length reads as 0 and passes.
    if (contentLength > GetMaxDownloadBytes()) {
        ThrowTooLarge(contentLength);
    }
    const _variant_t stream = request->responseStream();
    // Both types are read through punkVal, which shares storage with pstmVal; an empty variant
    // writes nothing, any other type is only logged, and the ETag is returned in every case.
    if (stream.vt == VT_UNKNOWN || stream.vt == VT_STREAM) {
        CopyToFile(*StreamOf(stream.punkVal), target, finalUrl, contentLength);
    } else if (stream.vt != VT_EMPTY) {
        LS_LOG_ERROR << "CLSBaseWS::DownloadFileWithXMLHttpRequest"
                     << "Unexpected return: " << LogHr(E_FAIL);
    }
    return etag;
}

}  // namespace CLSBaseWS
