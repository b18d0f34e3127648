/*
 * Wraps an XMLHTTP COM object so that a request can be sent again after a busy-server failure. The
 * open arguments and every header are saved as they are set; a retry builds a fresh object,
 * reapplies any reply-size limit and replays them. A send pumps the thread's messages until ready
 * state 4 and aborts on a shutdown request. It then passes the reply to
 * CLSBaseWS::ThrowErrorMessage, which turns a failure into an exception.
 */
#include "KIVOCommon/http/LSHttpRequest.h"

#include <string_view>

#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "KIVOCommon/http/RunningInstance.h"
#include "platform/com/ComActivation.h"
#include "platform/system/MessageQueue.h"

namespace {

constexpr char16_t kXmlHttpProgId[] = u"msxml2.XMLHTTP";
constexpr LONG kReadyStateDone = 4;
// The longest idle wait of one pass; it ends early when the reply completes or a message is
// posted to the thread.
constexpr DWORD kIdleWaitMilliseconds = 50;
// The status some XMLHTTP objects report for 204 No Content.
constexpr LONG kNoContentAlias = 1223;
constexpr LONG kNoContent = 204;

// Dispatches one message of the thread's queue, or waits idle when there is none.
void PumpOneMessage() {
    MSG msg;
    // Takes one message per call; on an empty queue it waits instead of spinning, so WaitForReply
    // checks shutdown and readyState after each message or each idle wait.
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    } else {
        platform::WaitForPostOrWake(kIdleWaitMilliseconds);
    }
}

bool ShutdownRequested(ILSShutdownInformer* informer) {
    VARIANT_BOOL requested = VARIANT_FALSE;
    // The HRESULT is ignored; requested starts at VARIANT_FALSE, so a value left unset reads as no
    // shutdown.
    informer->get_IsShutdownRequested(&requested);
    return requested == VARIANT_TRUE;
}

}  // namespace

LSHttpRequest::LSHttpRequest() {
    // The HRESULT is thrown if the object cannot be made; openArgs_ is still empty here, so
    // nothing is replayed.
    CreateOrReopenRequest();
}

// Members go in reverse order: the COM object, the saved headers, the saved open arguments.
LSHttpRequest::~LSHttpRequest() = default;

// Ignored, because the factory names only recorders and playback doubles.
void LSHttpRequest::SetRecordingName(const CStdStr&) {}

HRESULT LSHttpRequest::open(_bstr_t method, _bstr_t url, const _variant_t& async,
                            const _variant_t& user, const _variant_t& password) {
    // Saved before the call, even if open then fails, so that each fresh object reopens with the
    // same arguments.
    openArgs_ = OpenArgs{method, url, async, user, password};
    return Object().open(method, url, async, user, password);
}

HRESULT LSHttpRequest::setRequestHeader(_bstr_t name, _bstr_t value) {
    // Saved first so that a retry replays it; a duplicate name is kept and replayed in order.
    headers_.emplace_back(name, value);
    Object().setRequestHeader(name, value);
    return S_OK;
}

_bstr_t LSHttpRequest::getResponseHeader(_bstr_t name) {
    return Object().getResponseHeader(name);
}

_bstr_t LSHttpRequest::getAllResponseHeaders() {
    return Object().getAllResponseHeaders();
}

_bstr_t LSHttpRequest::getRequestHeader(_bstr_t name) {
    // The first header saved under the name wins, and a null _bstr_t means none was set.
    for (const auto& [savedName, value] : headers_) {
        if (platform::View(savedName) == platform::View(name)) {
            return value;
        }
    }
    return _bstr_t();
}

_variant_t LSHttpRequest::responseBody() {
    return Object().get_responseBody();
}

_variant_t LSHttpRequest::responseStream() {
    return Object().get_responseStream();
}

_bstr_t LSHttpRequest::responseText() {
    return Object().get_responseText();
}

IDispatch* LSHttpRequest::responseXML() {
    // Detach hands the reference to the caller, who must release it.
    return Object().get_responseXML().Detach();
}

LONG LSHttpRequest::status() {
    const LONG status = Object().get_status();
    if (status == kNoContentAlias) {
        LS_LOG_DIAG << "Status code 1223->204";
        return kNoContent;
    }
    return status;
}

_bstr_t LSHttpRequest::statusText() {
    return Object().get_statusText();
}

void LSHttpRequest::PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                            ILSShutdownInformer* informer, bool notFoundIsOk,
                                            bool logResponseText) {
    // The first attempt goes out as the caller opened the request; later ones from a fresh
    // object.
    bool firstAttempt = true;
    // firstAttempt is captured by reference so it keeps its value across the lambda's calls;
    // busyRetry_ decides whether a 503 is tried again.
    CLSBaseWS::RetryWhenServerUnavailable(
        informer,
        [&] {
            if (firstAttempt) {
                firstAttempt = false;
            } else {
                CreateOrReopenRequest();
            }
            SendAndWait(url, body, informer, notFoundIsOk, logResponseText);
        },
        busyRetry_);
}

void LSHttpRequest::CreateOrReopenRequest() {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(kXmlHttpProgId, &clsid);
    if (SUCCEEDED(hr)) {
        // The old object is released before a new one is made. If creation fails, request_ stays
        // null and the HRESULT is thrown.
        request_ = nullptr;
        IXMLHTTPRequest* created = nullptr;
        hr = CreateRunningInstance(clsid, uuidof<IXMLHTTPRequest>(),
                                   reinterpret_cast<void**>(&created));
        request_ = IXMLHTTPRequestPtr(created, false);
    }
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to create IXMLHttpRequest " << LogHr(hr) << "\n";
        throw hr;
    }
    // The limit goes on the new object first, then the saved open and headers are replayed;
    // without Reopen, a retry would send on an unopened object.
    ApplyResponseLimit();
    if (openArgs_) {
        Reopen();
    }
}

void LSHttpRequest::LimitResponseBytes(ULONGLONG bytes) {
    // Kept so that each later fresh object gets it too; an object without IXMLHTTPReplyLimit
    // ignores it.
    responseLimit_ = bytes;
    ApplyResponseLimit();
}

void LSHttpRequest::ReadResponseBody(const std::function<void(std::string_view)>& read) {
    IXMLHTTPReplyBody* body = nullptr;
    // Falls back to copying responseBody when the object lacks the reply-body interface.
    if (FAILED(Object().QueryInterface(uuidof<IXMLHTTPReplyBody>(),
                                       reinterpret_cast<void**>(&body)))) {
        ILSHttpRequest::ReadResponseBody(read);
        return;
    }
    // Releases body on every exit, including when RaiseOnFailure throws.
    const IXMLHTTPReplyBodyPtr held(body, false);
    platform::RaiseOnFailure(body->raw_ReadResponseBody(read), body);
}

void LSHttpRequest::ApplyResponseLimit() {
    // There is nothing to apply before a limit is set or while no object exists.
    if (!responseLimit_ || !request_) {
        return;
    }
    IXMLHTTPReplyLimit* limit = nullptr;
    if (SUCCEEDED(request_->QueryInterface(uuidof<IXMLHTTPReplyLimit>(),
                                           reinterpret_cast<void**>(&limit)))) {
        IXMLHTTPReplyLimitPtr(limit, false)->put_maxReplyBytes(*responseLimit_);
    }
}

void LSHttpRequest::Reopen() {
    const OpenArgs& args = *openArgs_;
    // The raw calls return HRESULTs, which are thrown bare, as on a creation failure.
    HRESULT hr = request_->raw_open(args.method, args.url, args.async, args.user, args.password);
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to reopen IXMLHttpRequest " << LogHr(hr) << "\n";
        throw hr;
    }
    // Headers are replayed in the order they were first set.
    for (const auto& [name, value] : headers_) {
        hr = request_->raw_setRequestHeader(name, value);
        if (FAILED(hr)) {
            LS_LOG_ERROR << "Failed to set header IXMLHttpRequest " << LogHr(hr) << "\n";
            throw hr;
        }
    }
}

void LSHttpRequest::SendAndWait(const CStdStr& url, const _variant_t& body,
                                ILSShutdownInformer* informer, bool notFoundIsOk,
                                bool logResponseText) {
    try {
        LS_LOG_DIAG << "Sending " << url;
        Object().send(body);
        WaitForReply(informer);
        LS_LOG_DIAG << "Back from " << url;
    } catch (const _com_error& error) {
        LS_LOG_ERROR << "Failed to call on: " << url << ":" << LogHr(error.Error()) << "\n";
        LS_LOG_ERROR << "Description: " << error.Description();
        // The reply is examined first, so an error thrown by ThrowErrorMessage replaces the
        // _com_error; only if it returns is the _com_error rethrown. E_ABORT is not a _com_error
        // and passes straight through.
        CLSBaseWS::ThrowErrorMessage(*this, informer, notFoundIsOk, logResponseText);
        throw;
    }
    // A completed send still goes here, because this call is what turns a failing status into an
    // exception.
    CLSBaseWS::ThrowErrorMessage(*this, informer, notFoundIsOk, logResponseText);
}

void LSHttpRequest::WaitForReply(ILSShutdownInformer* informer) {
    LONG readyState = 0;
    // There is no timeout: the loop ends only at ready state 4, on a shutdown request, or with an
    // exception from the object.
    while (readyState != kReadyStateDone) {
        PumpOneMessage();
        if (informer != nullptr && ShutdownRequested(informer)) {
            throw E_ABORT;
        }
        readyState = Object().get_readyState();
    }
}

IXMLHTTPRequest& LSHttpRequest::Object() {
    if (!request_) {
        // Throws a _com_error, so the catch in SendAndWait handles a missing object like any other
        // COM failure.
        _com_issue_error(E_POINTER);
    }
    return *request_;
}
