#pragma once
// The recording request: a real request that also writes each send's request and response
// files (or the HTTP error it failed with). Its callers see the live reply. Only for a test
// host.

#include "KIVOCommon/http/LSHttpRequest.h"
#include "KIVOCommon/http/LSHttpRequestMockBase.h"

namespace LSHttpRequestMocks {

// Every operation is stated here, so that neither base's rule decides by accident: the
// request header lookup is the real request's (exact name).
class LSHttpRequestRecorder : public LSHttpRequest, public LSHttpRequestMockBase {
public:
    LSHttpRequestRecorder() = default;
    ~LSHttpRequestRecorder() override = default;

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
    // Sends as the real request does, but accepts no 404 whatever `notFoundIsOk` says, and
    // records the exchange.
    void PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                 ILSShutdownInformer* informer, bool notFoundIsOk,
                                 bool logResponseText) override;

private:
    void SendAndRecord(const CStdStr& url, const _variant_t& body, ILSShutdownInformer* informer);
    // The live reply as the XMLHTTP object has it (a status of 1223 unchanged).
    LSResponseFake LiveReply();
};

}  // namespace LSHttpRequestMocks
