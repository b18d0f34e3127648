#pragma once
// The one request object of every web-service call: the operations of an XMLHTTP object and
// a send that waits for the reply while the thread's messages flow, retries a busy server and
// turns a failed reply into an exception. Obtained only from CLSBaseWS::CreateHttpRequest;
// the owner destroys it through this interface.

#include <functional>
#include <string_view>

#include "CorvaneCommon/CStdStr.h"
#include "hostapi/ILSShutdownInformer.h"
#include "platform/com/BstrT.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

// Whether a send is tried again after a busy server's 503. A 503 may come after the service
// acted: a request that makes a record is not sent twice in one run (a 429, which the service
// answers before doing anything, still is).
enum class BusyRetry { AfterEvery, Not503 };

class ILSHttpRequest {
public:
    virtual ~ILSHttpRequest() = default;

    virtual void SetRecordingName(const CStdStr& name) = 0;
    virtual HRESULT open(_bstr_t method, _bstr_t url, const _variant_t& async,
                         const _variant_t& user, const _variant_t& password) = 0;
    virtual HRESULT setRequestHeader(_bstr_t name, _bstr_t value) = 0;
    virtual _bstr_t getResponseHeader(_bstr_t name) = 0;
    // The raw header block of the reply.
    virtual _bstr_t getAllResponseHeaders() = 0;
    // The value of a request header set earlier on this request; null when none.
    virtual _bstr_t getRequestHeader(_bstr_t name) = 0;
    // The body as VT_ARRAY | VT_UI1.
    virtual _variant_t responseBody() = 0;
    // The body as VT_UNKNOWN holding an IStream.
    virtual _variant_t responseStream() = 0;
    virtual _bstr_t responseText() = 0;
    // An XML DOM document; the caller receives one reference.
    virtual IDispatch* responseXML() = 0;
    virtual LONG status() = 0;
    virtual _bstr_t statusText() = 0;
    // Sends, waits, retries a busy server and evaluates the reply; failures are thrown.
    virtual void PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                         ILSShutdownInformer* informer, bool notFoundIsOk,
                                         bool logResponseText) = 0;
    // How the sends that follow retry a busy server: after every 503 and 429 unless told.
    virtual void SetBusyRetry(BusyRetry /*retry*/) {}
    // Lowers, for the sends that follow, how many bytes of a reply's body the request keeps in
    // memory: a reply that comes past the limit fails with the status kXmlHttpReplyTooLarge
    // as the bytes arrive. A request that holds no live reply ignores it.
    virtual void LimitResponseBytes(ULONGLONG /*bytes*/) {}
    // Calls `read` once with the reply's body, valid during the call: where the request holds
    // it when it can, without a copy; here, the bytes of responseBody.
    virtual void ReadResponseBody(const std::function<void(std::string_view)>& read) {
        const _variant_t body = responseBody();
        read(platform::ByteArrayView(body));
    }
};
