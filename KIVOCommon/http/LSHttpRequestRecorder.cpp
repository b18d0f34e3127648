/*
 * Sends for real through LSHttpRequest while recording. open and setRequestHeader go to both
 * bases, so the mock base holds the request to write, and every reply getter reads the live
 * XMLHTTP object. Each send writes the request file and reads it back. It then writes the reply,
 * or the HTTP error, to the response file and reads that back too, so a recording that replay
 * cannot parse fails while it is made.
 */
#include "KIVOCommon/http/LSHttpRequestRecorder.h"

#include "KIVOCommon/http/LSResponseFake.h"

namespace LSHttpRequestMocks {

void LSHttpRequestRecorder::SetRecordingName(const CStdStr& name) {
    LSHttpRequestMockBase::SetRecordingName(name);
}

HRESULT LSHttpRequestRecorder::open(_bstr_t method, _bstr_t url, const _variant_t& async,
                                    const _variant_t& user, const _variant_t& password) {
    // The mock base's result is ignored; the caller gets the real object's.
    LSHttpRequestMockBase::open(method, url, async, user, password);
    return LSHttpRequest::open(method, url, async, user, password);
}

HRESULT LSHttpRequestRecorder::setRequestHeader(_bstr_t name, _bstr_t value) {
    LSHttpRequestMockBase::setRequestHeader(name, value);
    return LSHttpRequest::setRequestHeader(name, value);
}

_bstr_t LSHttpRequestRecorder::getResponseHeader(_bstr_t name) {
    return LSHttpRequest::getResponseHeader(name);
}

_bstr_t LSHttpRequestRecorder::getAllResponseHeaders() {
    return LSHttpRequest::getAllResponseHeaders();
}

_bstr_t LSHttpRequestRecorder::getRequestHeader(_bstr_t name) {
    return LSHttpRequest::getRequestHeader(name);
}

_variant_t LSHttpRequestRecorder::responseBody() {
    return LSHttpRequest::responseBody();
}

_variant_t LSHttpRequestRecorder::responseStream() {
    return LSHttpRequest::responseStream();
}

_bstr_t LSHttpRequestRecorder::responseText() {
    return LSHttpRequest::responseText();
}

IDispatch* LSHttpRequestRecorder::responseXML() {
    return LSHttpRequest::responseXML();
}

LONG LSHttpRequestRecorder::status() {
    return LSHttpRequest::status();
}

_bstr_t LSHttpRequestRecorder::statusText() {
    return LSHttpRequest::statusText();
}

void LSHttpRequestRecorder::PerformAsyncVariantSend(const CStdStr& url, const _variant_t& body,
                                                    ILSShutdownInformer* informer,
                                                    bool /*notFoundIsOk*/,
                                                    bool /*logResponseText*/) {
    try {
        // Only _com_error is logged here before being rethrown; LSHttpError and bare HRESULTs pass
        // through unlogged.
        SendAndRecord(url, body, informer);
    } catch (const _com_error& error) {
        LogComError("LSHttpRequestMocks::LSHttpRequestRecorder::PerformAsyncVariantSend", error);
        throw;
    }
}

void LSHttpRequestRecorder::SendAndRecord(const CStdStr& url, const _variant_t& body,
                                          ILSShutdownInformer* informer) {
    ++RequestSequenceNumber;
    const auto [requestFile, responseFile] = GetRecordingFileNames();
    WriteRequestFile(requestFile, CurrentRequest());
    RecordedRequest written;
    ReadRecordedRequest(requestFile, written);  // a file that replay cannot read fails now

    try {
        // The literal false and true take the place of the caller's flags. A 404 therefore
        // surfaces as LSHttpError and is recorded as such, and the response text is always logged.
        LSHttpRequest::PerformAsyncVariantSend(url, body, informer, false, true);
    } catch (const LSHttpError& error) {
        WriteErrorFile(responseFile, error);
        try {
            // The read-back is expected to throw the recorded LSHttpError, which is swallowed. An
            // error file of another form throws E_FAIL bare out of this handler in place of the
            // original error. One that reads back without throwing lets the original be rethrown.
            LSResponseFake check;
            LSResponseFake::ReadFromFile(responseFile, check);
        } catch (const LSHttpError&) {
            // the recorded error reads back as it should
        }
        throw;
    }
    // Written only after a successful send, from the object's own status, status text, parsed
    // headers and body.
    WriteResponseFile(responseFile, LiveReply());
    LSResponseFake check;
    LSResponseFake::ReadFromFile(responseFile, check);
}

LSResponseFake LSHttpRequestRecorder::LiveReply() {
    IXMLHTTPRequest& object = Object();
    LSResponseFake reply;
    reply.status = object.get_status();
    reply.statusText = object.get_statusText();
    reply.headers = ParseHeaderText(CStdStr(object.getAllResponseHeaders()));
    reply.body = object.get_responseBody();
    return reply;
}

}  // namespace LSHttpRequestMocks
