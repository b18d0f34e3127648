#pragma once
// The real request: one XMLHTTP object ("msxml2.XMLHTTP"), with the arguments of its last
// open and every header set on it saved, so that a retried attempt goes out from a fresh
// object exactly as the first.

#include <optional>
#include <utility>
#include <vector>

#include "KIVOCommon/http/ILSHttpRequest.h"
#include "platform/net/IXMLHTTPRequest.h"

class LSHttpRequest : public ILSHttpRequest {
public:
    // Creates the XMLHTTP object; a failure is thrown as a bare HRESULT.
    LSHttpRequest();
    ~LSHttpRequest() override;

    void SetRecordingName(const CStdStr& name) override;
    HRESULT open(_bstr_t method, _bstr_t url, const _variant_t& async, const _variant_t& user,
                 const _variant_t& password) override;
    HRESULT setRequestHeader(_bstr_t name, _bstr_t value) override;
    _bstr_t getResponseHeader(_bstr_t name) override;
    _bstr_t getAllResponseHeaders() override;
    _bstr_t getRequestHeader(_bstr_t name) override;
    _variant_t responseBody() override;
    _variant_t responseStream() override;
    _bstr_t responseText() override;
    IDispatch* responseXML() override;
    LONG status() override;
    _bstr_t statusText() override;
    void PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                 ILSShutdownInformer* informer, bool notFoundIsOk,
                                 bool logResponseText) override;
    void SetBusyRetry(BusyRetry retry) override { busyRetry_ = retry; }
    // Kept, and given to every fresh XMLHTTP object that takes it (IXMLHTTPReplyLimit).
    void LimitResponseBytes(ULONGLONG bytes) override;
    // Where the XMLHTTP object holds the body, when it can tell (IXMLHTTPReplyBody).
    void ReadResponseBody(const std::function<void(std::string_view)>& read) override;

    struct OpenArgs {
        _bstr_t method;
        _bstr_t url;
        _variant_t async;
        _variant_t user;
        _variant_t password;
    };

protected:
    // A fresh XMLHTTP object, re-opened with the saved arguments and headers when open was
    // called before; throws on failure.
    void CreateOrReopenRequest();
    // Sends, waits for the reply while dispatching the thread's messages, evaluates it.
    void SendAndWait(const CStdStr& url, const _variant_t& body, ILSShutdownInformer* informer,
                     bool notFoundIsOk, bool logResponseText);
    // The XMLHTTP object; throws _com_error(E_POINTER) when there is none.
    IXMLHTTPRequest& Object();

private:
    // Until readyState 4: one message dispatched or an idle wait of at most 50 ms, one
    // shutdown question (E_ABORT when asked) and one readyState read per pass.
    void WaitForReply(ILSShutdownInformer* informer);
    // Opens the current object with the saved arguments and sets the saved headers again.
    void Reopen();
    // Gives the kept reply limit to the current object, when there is one and it takes it.
    void ApplyResponseLimit();

    std::optional<OpenArgs> openArgs_;
    std::vector<std::pair<_bstr_t, _bstr_t>> headers_;
    std::optional<ULONGLONG> responseLimit_;
    BusyRetry busyRetry_ = BusyRetry::AfterEvery;
    IXMLHTTPRequestPtr request_;
};
