/*
 * Replays a recorded exchange. open and setRequestHeader only feed the shared mock base. Each send
 * moves the sequence number on, compares the current request with the request file of that number
 * and loads the response file into response_. Every reply getter then reads response_ through
 * Loaded, which throws a bare HRESULT until a response with headers is loaded. The body getters
 * all build on responseBody, so in that state they throw E_PENDING.
 */
#include "KIVOCommon/http/LSHttpRequestPlayback.h"

#include <string_view>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/Utf8Converter.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/SafeArray.h"
#include "platform/xml/XmlDom.h"

namespace LSHttpRequestMocks {

void LSHttpRequestPlayback::SetRecordingName(const CStdStr& name) {
    LSHttpRequestMockBase::SetRecordingName(name);
}

HRESULT LSHttpRequestPlayback::open(_bstr_t method, _bstr_t url, const _variant_t& async,
                                    const _variant_t& user, const _variant_t& password) {
    return LSHttpRequestMockBase::open(method, url, async, user, password);
}

HRESULT LSHttpRequestPlayback::setRequestHeader(_bstr_t name, _bstr_t value) {
    return LSHttpRequestMockBase::setRequestHeader(name, value);
}

_bstr_t LSHttpRequestPlayback::getResponseHeader(_bstr_t name) {
    const CStdStr wanted(name);
    for (const auto& [headerName, headerValue] : Loaded(E_FAIL).headers) {
        if (headerName.Equals(wanted.c_str())) {
            return FullBstr(headerValue);
        }
    }
    return _bstr_t();
}

_bstr_t LSHttpRequestPlayback::getAllResponseHeaders() {
    return FullBstr(HeadersToText(Loaded(E_FAIL).headers));
}

_bstr_t LSHttpRequestPlayback::getRequestHeader(_bstr_t name) {
    return LSHttpRequestMockBase::getRequestHeader(name);
}

_variant_t LSHttpRequestPlayback::responseBody() {
    return Loaded(E_PENDING).body;
}

_variant_t LSHttpRequestPlayback::responseStream() {
    const _variant_t body = responseBody();
    // Only a byte array or an empty body is accepted; any other variant type is logged and
    // E_NOTIMPL is thrown bare.
    if (body.vt != (VT_ARRAY | VT_UI1) && body.vt != VT_EMPTY) {
        LS_LOG_ERROR << "Only expecting array of bytes for response stream " << body.vt;
        throw E_NOTIMPL;
    }
    // An array whose elements are not single bytes also yields an empty variant rather than a
    // stream.
    if (body.vt == VT_EMPTY || SafeArrayGetElemsize(body.parray) != 1) {
        return _variant_t();
    }
    const std::string_view bytes = platform::ByteArrayView(body);
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                        static_cast<UINT>(bytes.size()));
    if (stream == nullptr) {
        throw E_OUTOFMEMORY;
    }
    // With false, the variant takes over the stream's reference instead of adding one.
    return _variant_t(static_cast<IUnknown*>(stream), false);
}

_bstr_t LSHttpRequestPlayback::responseText() {
    return FullBstr(GetUtf8Converter().from_bytes(platform::ByteArrayView(responseBody())));
}

IDispatch* LSHttpRequestPlayback::responseXML() {
    // The body is decoded from UTF-8 and handed to LoadXml; no document there gives null here.
    const IXMLDOMDocument2Ptr document = CLSBaseWS::LoadXml(CStdStr(responseText()));
    if (!document) {
        return nullptr;
    }
    IDispatch* dispatch = nullptr;
    const HRESULT hr = document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    // A document without IDispatch also gives null, and any other failure is thrown as _com_error.
    // The caller owns the returned reference.
    if (hr == E_NOINTERFACE) {
        return nullptr;
    }
    if (FAILED(hr)) {
        _com_issue_error(hr);
    }
    return dispatch;
}

LONG LSHttpRequestPlayback::status() {
    return Loaded(E_FAIL).status;
}

_bstr_t LSHttpRequestPlayback::statusText() {
    return FullBstr(Loaded(E_FAIL).statusText);
}

void LSHttpRequestPlayback::PerformAsyncVariantSend(const CStdStr& /*url*/,
                                                    const _variant_t& /*body*/,
                                                    ILSShutdownInformer* /*informer*/,
                                                    bool /*notFoundIsOk*/,
                                                    bool /*logResponseText*/) {
    try {
        // Incremented before the file names are made, so every send uses the next request and
        // response pair, even one that fails the match.
        ++RequestSequenceNumber;
        const auto [requestFile, responseFile] = GetRecordingFileNames();
        RecordedRequest recorded;
        ReadRecordedRequest(requestFile, recorded);
        if (!RequestMatches(CurrentRequest(), recorded)) {
            LS_LOG_ERROR << "Expected request not found can't replay request from recording";
            // Thrown as a bare HRESULT, so the _com_error handler below neither logs nor wraps it.
            throw E_FAIL;
        }
        // A recorded HTTP error is thrown from here as LSHttpError. A response file that cannot be
        // read leaves response_ empty, so the getters throw afterwards.
        LSResponseFake::ReadFromFile(responseFile, response_);
    } catch (const _com_error& error) {
        LogComError("LSHttpRequestMocks::LSHttpRequestPlayback::PerformAsyncVariantSend", error);
        throw;
    }
}

const LSResponseFake& LSHttpRequestPlayback::Loaded(HRESULT hr) const {
    if (!response_.IsLoaded()) {
        throw hr;
    }
    return response_;
}

}  // namespace LSHttpRequestMocks
