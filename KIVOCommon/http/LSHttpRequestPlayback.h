#pragma once
// The playback request: sends nothing. Each send checks that the request matches the one
// recorded under the same sequence number and loads the recorded response, from which every
// reply getter answers; a recorded HTTP error is thrown again. Only for a test host.

#include "KIVOCommon/http/ILSHttpRequest.h"
#include "KIVOCommon/http/LSHttpRequestMockBase.h"
#include "KIVOCommon/http/LSResponseFake.h"

namespace LSHttpRequestMocks {

class LSHttpRequestPlayback : public ILSHttpRequest, public LSHttpRequestMockBase {
public:
    LSHttpRequestPlayback() = default;
    ~LSHttpRequestPlayback() override = default;

    void SetRecordingName(const CStdStr& name) override;
    HRESULT open(_bstr_t method, _bstr_t url, const _variant_t& async, const _variant_t& user,
                 const _variant_t& password) override;
    HRESULT setRequestHeader(_bstr_t name, _bstr_t value) override;
    // Before a response is loaded: E_FAIL bare. The first recorded header of that name
    // (any case of A to Z); null when none.
    _bstr_t getResponseHeader(_bstr_t name) override;
    // E_FAIL bare before a response is loaded.
    _bstr_t getAllResponseHeaders() override;
    // The caller's header of that name, any case of A to Z.
    _bstr_t getRequestHeader(_bstr_t name) override;
    // The getters of the body throw E_PENDING bare before a response is loaded.
    _variant_t responseBody() override;
    // A new memory stream over the body's bytes; empty for an empty body.
    _variant_t responseStream() override;
    // The body decoded from UTF-8.
    _bstr_t responseText() override;
    IDispatch* responseXML() override;
    // The recorded status, unchanged; E_FAIL bare before a response is loaded.
    LONG status() override;
    _bstr_t statusText() override;
    // Checks the request against the recording and loads the recorded response; nothing is
    // sent and the arguments are not used.
    void PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                 ILSShutdownInformer* informer, bool notFoundIsOk,
                                 bool logResponseText) override;

private:
    // The loaded response; throws `hr` bare when none is loaded.
    const LSResponseFake& Loaded(HRESULT hr) const;

    LSResponseFake response_;
};

}  // namespace LSHttpRequestMocks
