#pragma once
// IXMLHTTPRequest: an HTTP request object in the manner of the browser's XMLHttpRequest, as
// the program uses it. Each raw_ method has the wrapper of a type-library import: the name
// without raw_, returning the out value (or the HRESULT) and throwing _com_error with this
// interface's IID on failure.
//
// readyState: 0 before open and after abort, 1 opened (also while sent and waiting), 2 the
// reply's headers are in, 3 its body is arriving, 4 done. A request whose transfer failed is
// done too: its status is then the transfer error number (ERROR_INTERNET_*, 12002 time-out,
// 12007 name not resolved, 12029 cannot connect, 12030 aborted, 12031 reset, 12152 invalid
// reply, ...) with the status text "Unknown", no headers and an empty body.
//
// The reply's body is kept in memory up to kMaxXmlHttpReplyBytes (less where
// IXMLHTTPReplyLimit lowers it). A longer body (as it arrives, or as its Content-Length
// announces it) ends the transfer, and the request completes as failed with the status
// kXmlHttpReplyTooLarge and the status text "Reply too large".

#include <functional>
#include <string_view>

#include "platform/com/ImportWrappers.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

class IXMLHTTPRequest;
LS_DECLARE_INTERFACE_ID(IXMLHTTPRequest, "{ED8C108D-4349-11D2-91A4-00C04F7969E8}");
LS_SMARTPTR_TYPEDEF(IXMLHTTPRequest);
class IXMLHTTPReplyLimit;
LS_DECLARE_INTERFACE_ID(IXMLHTTPReplyLimit, "{17D9F63F-1A35-4830-A43A-F51E7344B7FC}");
LS_SMARTPTR_TYPEDEF(IXMLHTTPReplyLimit);
class IXMLHTTPReplyBody;
LS_DECLARE_INTERFACE_ID(IXMLHTTPReplyBody, "{F3F82E42-F356-44CF-B7BA-4C61FD57C790}");
LS_SMARTPTR_TYPEDEF(IXMLHTTPReplyBody);

// The most bytes of a reply's body that a request object keeps in memory.
inline constexpr ULONGLONG kMaxXmlHttpReplyBytes = 256ull << 20;
// The status of a request whose reply's body went past its limit: ERROR_NOT_ENOUGH_MEMORY,
// as no number of the HTTP range may stand for a failure.
inline constexpr LONG kXmlHttpReplyTooLarge = 8;

class IXMLHTTPRequest : public IDispatch {
public:
    // Prepares a request: a method (standard names are sent in upper case), an absolute http
    // or https URL, async (VT_BOOL or a number; missing or empty: true), and user and
    // password (VT_BSTR; missing, empty or null: none). A request in flight is abandoned.
    // E_INVALIDARG for a method that is no token, another kind of URL or a bad argument type.
    virtual HRESULT raw_open(BSTR method, BSTR url, VARIANT async, VARIANT user,
                             VARIANT password) = 0;
    // Adds a request header (one given twice is sent twice). E_UNEXPECTED unless opened and
    // not sent; E_INVALIDARG for an empty name or a line break in name or value.
    virtual HRESULT raw_setRequestHeader(BSTR name, BSTR value) = 0;
    // The reply header's value (name in any case; repeated headers joined by ", "); an empty
    // text when the reply has no such header. E_PENDING before the reply's headers are in.
    virtual HRESULT raw_getResponseHeader(BSTR name, BSTR* value) = 0;
    // Every reply header as "Name: value" lines ending in CR LF, without the status line.
    virtual HRESULT raw_getAllResponseHeaders(BSTR* headers) = 0;
    // Sends the request with `body`: empty, null or missing (none), VT_BSTR (as UTF-8) or
    // VT_ARRAY | VT_UI1 (the bytes). An asynchronous request returns at once and completes
    // on a worker thread, waking the sending thread (platform/MessageQueue.h) when done; a
    // synchronous one returns when done, with HRESULT_FROM_WIN32 of a transfer error.
    // E_UNEXPECTED unless opened and not yet sent; E_INVALIDARG for another body type.
    virtual HRESULT raw_send(VARIANT body) = 0;
    // Cancels a transfer in flight and forgets the reply: readyState 0.
    virtual HRESULT raw_abort() = 0;
    // The HTTP status (or transfer error number); E_PENDING before the reply's headers are in.
    virtual HRESULT raw_get_status(LONG* status) = 0;
    // The reason phrase of the status line, possibly empty.
    virtual HRESULT raw_get_statusText(BSTR* text) = 0;
    // The body parsed as an XML document (IXMLDOMDocument2 behind IDispatch); an empty
    // document when the body is not XML. E_PENDING before readyState 4.
    virtual HRESULT raw_get_responseXML(IDispatch** document) = 0;
    // The body's bytes as VT_ARRAY | VT_UI1. E_PENDING before readyState 4.
    virtual HRESULT raw_get_responseBody(VARIANT* body) = 0;
    // The body decoded: by its byte-order mark, else the charset of Content-Type, else UTF-8;
    // bytes that do not decode become "?". E_PENDING before readyState 4.
    virtual HRESULT raw_get_responseText(BSTR* text) = 0;
    // The body as a new stream (VT_UNKNOWN holding an IStream). E_PENDING before readyState 4.
    virtual HRESULT raw_get_responseStream(VARIANT* body) = 0;
    virtual HRESULT raw_get_readyState(LONG* state) = 0;
    // Called (Invoke of DISPID 0) on the sending thread, from its message queue, after each
    // change of readyState once sent; never after the object is released or aborted.
    virtual HRESULT raw_put_onreadystatechange(IDispatch* handler) = 0;

    HRESULT open(_bstr_t method, _bstr_t url, const _variant_t& async = vtMissing,
                 const _variant_t& user = vtMissing, const _variant_t& password = vtMissing) {
        return platform::RaiseOnFailure(raw_open(method, url, async, user, password), this);
    }
    HRESULT setRequestHeader(_bstr_t name, _bstr_t value) {
        return platform::RaiseOnFailure(raw_setRequestHeader(name, value), this);
    }
    _bstr_t getResponseHeader(_bstr_t name) {
        return platform::CallRaw(this, &IXMLHTTPRequest::raw_getResponseHeader, name);
    }
    _bstr_t getAllResponseHeaders() {
        return platform::CallRaw(this, &IXMLHTTPRequest::raw_getAllResponseHeaders);
    }
    HRESULT send(const _variant_t& body = vtMissing) {
        return platform::RaiseOnFailure(raw_send(body), this);
    }
    HRESULT abort() { return platform::RaiseOnFailure(raw_abort(), this); }
    LONG get_status() { return platform::CallRaw(this, &IXMLHTTPRequest::raw_get_status); }
    _bstr_t get_statusText() {
        return platform::CallRaw(this, &IXMLHTTPRequest::raw_get_statusText);
    }
    IDispatchPtr get_responseXML() {
        return platform::CallRaw(this, &IXMLHTTPRequest::raw_get_responseXML);
    }
    _variant_t get_responseBody() { return TakeVariant(&IXMLHTTPRequest::raw_get_responseBody); }
    _bstr_t get_responseText() {
        return platform::CallRaw(this, &IXMLHTTPRequest::raw_get_responseText);
    }
    _variant_t get_responseStream() {
        return TakeVariant(&IXMLHTTPRequest::raw_get_responseStream);
    }
    LONG get_readyState() { return platform::CallRaw(this, &IXMLHTTPRequest::raw_get_readyState); }
    HRESULT put_onreadystatechange(IDispatch* handler) {
        return platform::RaiseOnFailure(raw_put_onreadystatechange(handler), this);
    }

protected:
    ~IXMLHTTPRequest() = default;

private:
    _variant_t TakeVariant(HRESULT (IXMLHTTPRequest::*raw)(VARIANT*)) {
        VARIANT out;
        VariantInit(&out);
        platform::RaiseOnFailure((this->*raw)(&out), this);
        return _variant_t(out, false);
    }
};

// This platform's own interface beside IXMLHTTPRequest: lowers the body limit of one
// request object.
class IXMLHTTPReplyLimit : public IUnknown {
public:
    // The limit for the sends that follow: `bytes`, or kMaxXmlHttpReplyBytes when that is less.
    virtual HRESULT raw_put_maxReplyBytes(ULONGLONG bytes) = 0;

    HRESULT put_maxReplyBytes(ULONGLONG bytes) {
        return platform::RaiseOnFailure(raw_put_maxReplyBytes(bytes), this);
    }

protected:
    ~IXMLHTTPReplyLimit() = default;
};

// This platform's own interface beside IXMLHTTPRequest: the reply's body read where the
// request object holds it, without a copy.
class IXMLHTTPReplyBody : public IUnknown {
public:
    using BodyReader = std::function<void(std::string_view body)>;

    // Calls `read` once with the body's bytes, which stay as they are during the call; what
    // `read` throws passes through. E_PENDING before readyState 4.
    virtual HRESULT raw_ReadResponseBody(const BodyReader& read) = 0;

protected:
    ~IXMLHTTPReplyBody() = default;
};
