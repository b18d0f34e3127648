/*
 * Implements the IXMLHTTPRequest calls over XmlHttpExchange. open validates the method, URL, async
 * flag and credentials, stores them in request_, and replaces any earlier exchange with a fresh
 * one. setRequestHeader adds to request_ until send. send copies request_, attaches the body, and
 * runs the exchange either on this thread or on a transfer thread. The reply getters wait for a
 * readyState through NeedState and read the reply under the exchange's lock through Read. abort, a
 * new open and the destructor all end the exchange through Drop.
 */
#include "platform/net/XmlHttpRequest.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

#include "platform/com/BstrResult.h"
#include "platform/com/MemoryStream.h"
#include "platform/net/HttpText.h"
#include "platform/net/StreamBodySource.h"
#include "platform/text/CodePage.h"
#include "platform/xml/DomDocument.h"

namespace platform {
namespace {

// The length comes from SysStringLen, so embedded NULs are kept and a null BSTR reads as empty.
std::u16string_view View(BSTR text) {
    return std::u16string_view(text, SysStringLen(text));
}

// VT_ERROR is how an omitted optional argument arrives through IDispatch.
bool IsOmitted(const VARIANT& value) {
    return value.vt == VT_EMPTY || value.vt == VT_NULL || value.vt == VT_ERROR;
}

HRESULT ReadAsync(const VARIANT& value, bool& async) {
    switch (value.vt) {
        case VT_BOOL:
            async = value.boolVal != VARIANT_FALSE;
            return S_OK;
        case VT_I2:
            async = value.iVal != 0;
            return S_OK;
        case VT_I4:
            async = value.lVal != 0;
            return S_OK;
        case VT_UI1:
            async = value.bVal != 0;
            return S_OK;
        default:
            // An omitted flag means asynchronous; another type fails with E_INVALIDARG.
            async = true;
            return IsOmitted(value) ? S_OK : E_INVALIDARG;
    }
}

HRESULT ReadCredential(const VARIANT& value, std::u16string& text) {
    text.clear();
    if (value.vt == VT_BSTR) {
        text = View(value.bstrVal);
        return S_OK;
    }
    return IsOmitted(value) ? S_OK : E_INVALIDARG;
}

// An absolute http or https URL with a host.
bool IsHttpUrl(std::u16string_view url) {
    const size_t scheme = url.find(u"://");
    if (scheme == std::u16string_view::npos || scheme + 3 >= url.size()) {
        return false;
    }
    std::u16string name(url.substr(0, scheme));
    for (char16_t& c : name) {
        // Only ASCII letters are folded, so "HTTPS" is accepted too.
        c = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
    return (name == u"http" || name == u"https") && url[scheme + 3] != u'/';
}

bool HasLineBreak(std::u16string_view text) {
    // This keeps a header name or value from splitting into an extra header line.
    return text.find_first_of(u"\r\n") != std::u16string_view::npos;
}

// A stream body: read while it is sent, its size taken now.
HRESULT ReadStreamBody(IUnknown* object, std::shared_ptr<HttpBodySource>& source) {
    IStreamPtr stream;
    if (object == nullptr) {
        return E_INVALIDARG;
    }
    if (FAILED(object->QueryInterface(uuidof<IStream>(), reinterpret_cast<void**>(&stream)))) {
        return E_INVALIDARG;
    }
    STATSTG stat{};
    // STATFLAG_NONAME avoids allocating a name string that would have to be freed.
    if (const HRESULT hr = stream->Stat(&stat, STATFLAG_NONAME); FAILED(hr)) {
        return hr;
    }
    source = std::make_shared<StreamBodySource>(std::move(stream), stat.cbSize.QuadPart);
    return S_OK;
}

HRESULT ReadBody(const VARIANT& body, HttpRequestSpec& request) {
    std::optional<std::string>& bytes = request.body;
    // Both body forms are cleared, so only the one chosen below is set.
    bytes.reset();
    request.bodySource.reset();
    if (IsOmitted(body)) {
        return S_OK;
    }
    if (body.vt == VT_BSTR) {
        bytes = Utf16ToUtf8(View(body.bstrVal));
        return S_OK;
    }
    if (body.vt == VT_UNKNOWN) {
        return ReadStreamBody(body.punkVal, request.bodySource);
    }
    // Only a byte array with a non-null descriptor is accepted. Its size is taken from the first
    // dimension.
    if (body.vt != (VT_ARRAY | VT_UI1) || body.parray == nullptr) {
        return E_INVALIDARG;
    }
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(body.parray, &data);
    if (FAILED(hr)) {
        return hr;
    }
    bytes.emplace(static_cast<const char*>(data), body.parray->rgsabound[0].cElements);
    // The result of unlocking the array is the result of the call.
    return SafeArrayUnaccessData(body.parray);
}

// Methods that carry a body by nature get an empty one rather than none.
bool TakesBody(const std::string& method) {
    // The method is compared exactly, with the case as stored in request.method.
    return method == "POST" || method == "PUT" || method == "PATCH";
}

// A body within the limit fits the counts of a byte array and of a memory stream.
static_assert(kMaxXmlHttpReplyBytes <= std::numeric_limits<ULONG>::max());
static_assert(kMaxXmlHttpReplyBytes <= std::numeric_limits<UINT>::max());

}  // namespace

XmlHttpRequest* XmlHttpRequest::Create() {
    return new XmlHttpRequest;
}

XmlHttpRequest::~XmlHttpRequest() {
    // This blocks until any running transfer thread has finished.
    Drop();
}

HRESULT XmlHttpRequest::QueryInterface(REFIID iid, void** object) {
    // These four interfaces are the ones handed out.
    return Answer<IXMLHTTPRequest, IDispatch, IXMLHTTPReplyLimit, IXMLHTTPReplyBody>(iid, object);
}

void XmlHttpRequest::Drop() {
    if (exchange_) {
        // Abandon waits for the transfer thread before the reference is dropped. Queued handler
        // tasks hold only weak references.
        exchange_->Abandon();
        exchange_.reset();
    }
    // The cached document is forgotten, so the next responseXML parses the new reply.
    document_ = nullptr;
}

HRESULT XmlHttpRequest::NeedState(LONG state) const {
    // Without an exchange (before open or after abort), every state is pending. At readyState 2,
    // status answers while responseText still gives E_PENDING.
    return exchange_ && exchange_->ReadyState() >= state ? S_OK : E_PENDING;
}

HRESULT XmlHttpRequest::raw_open(BSTR method, BSTR url, VARIANT async, VARIANT user,
                                 VARIANT password) {
    try {
        HttpRequestSpec request;
        request.method = RequestMethod(View(method));
        bool isAsync = true;
        UrlCredentials credentials;
        // Everything is checked before Drop, so a rejected open leaves the earlier request and
        // exchange intact.
        if (request.method.empty() || !IsHttpUrl(View(url)) || FAILED(ReadAsync(async, isAsync)) ||
            FAILED(ReadCredential(user, credentials.user)) ||
            FAILED(ReadCredential(password, credentials.password))) {
            return E_INVALIDARG;
        }
        // Omitted or empty both, as callers say "none": the URL's user-info signs in.
        if (!credentials.user.empty() || !credentials.password.empty()) {
            request.credentials = std::move(credentials);
        }
        request.url = RequestUrl(View(url));
        // An open during a transfer abandons that transfer and waits for it.
        Drop();
        request_ = std::move(request);
        async_ = isAsync;
        exchange_ = std::make_shared<XmlHttpExchange>();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_setRequestHeader(BSTR name, BSTR value) {
    // Headers are accepted only between open and send.
    if (!exchange_ || exchange_->Started()) {
        return E_UNEXPECTED;
    }
    // An empty name is rejected; an empty value is allowed.
    if (SysStringLen(name) == 0 || HasLineBreak(View(name)) || HasLineBreak(View(value))) {
        return E_INVALIDARG;
    }
    try {
        request_.headers.emplace_back(Utf16ToUtf8(View(name)), Utf16ToUtf8(View(value)));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

std::string XmlHttpRequest::ResponseHeader(std::string_view name) const {
    return exchange_->Read([name](const XmlHttpExchange::Reply& reply) {
        std::string value;
        bool found = false;
        for (const auto& [header, text] : reply.headers) {
            if (EqualsAsciiNoCase(header, name)) {
                // Repeated headers are joined in arrival order: "A: 1" and "a: 2" give "1, 2". A
                // missing header gives an empty string.
                value += found ? ", " + text : text;
                found = true;
            }
        }
        return value;
    });
}

HRESULT XmlHttpRequest::raw_getResponseHeader(BSTR name, BSTR* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    if (const HRESULT hr = NeedState(2); FAILED(hr)) {
        return hr;
    }
    try {
        // The name is compared as UTF-8, ignoring ASCII case.
        return ReturnUtf8AsBstr(ResponseHeader(Utf16ToUtf8(View(name))), value);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_getAllResponseHeaders(BSTR* headers) {
    if (headers == nullptr) {
        return E_POINTER;
    }
    *headers = nullptr;
    if (const HRESULT hr = NeedState(2); FAILED(hr)) {
        return hr;
    }
    try {
        // Each header becomes "name: value\r\n", in the order it was received.
        const std::string block = exchange_->Read([](const XmlHttpExchange::Reply& reply) {
            std::string text;
            for (const auto& [name, value] : reply.headers) {
                text += name + ": " + value + "\r\n";
            }
            return text;
        });
        return ReturnUtf8AsBstr(block, headers);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_send(VARIANT body) {
    if (!exchange_ || exchange_->Started()) {
        return E_UNEXPECTED;
    }
    try {
        // The body goes into a copy, so request_ itself never holds one.
        HttpRequestSpec request = request_;
        if (const HRESULT hr = ReadBody(body, request); FAILED(hr)) {
            return hr;
        }
        // POST, PUT and PATCH without a body send an empty one. An empty string body on any other
        // method, such as GET, is sent as no body at all.
        if (!request.body && !request.bodySource && TakesBody(request.method)) {
            request.body.emplace();
        } else if (request.body && request.body->empty() && !TakesBody(request.method)) {
            request.body.reset();
        }
        if (!async_) {
            // The transfer's error number, including kXmlHttpReplyTooLarge, becomes an HRESULT.
            const DWORD error = exchange_->RunHere(std::move(request), maxReplyBytes_, handler_);
            return error == 0 ? S_OK : HRESULT_FROM_WIN32(error);
        }
        // Completion wakes this thread's queue, and handler calls are posted to it.
        exchange_->Start(std::move(request), maxReplyBytes_, ThreadMessageQueue::Current(),
                         handler_);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::system_error&) {  // no thread could be started
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_abort() {
    // After this, readyState reads 0 and send answers E_UNEXPECTED until the next open.
    Drop();
    return S_OK;
}

HRESULT XmlHttpRequest::raw_get_status(LONG* status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    if (const HRESULT hr = NeedState(2); FAILED(hr)) {
        return hr;
    }
    *status = static_cast<LONG>(
        exchange_->Read([](const XmlHttpExchange::Reply& reply) { return reply.status; }));
    return S_OK;
}

HRESULT XmlHttpRequest::raw_get_statusText(BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = nullptr;
    if (const HRESULT hr = NeedState(2); FAILED(hr)) {
        return hr;
    }
    try {
        return ReturnUtf8AsBstr(
            exchange_->Read([](const XmlHttpExchange::Reply& reply) { return reply.reason; }),
            text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_get_responseXML(IDispatch** document) {
    if (document == nullptr) {
        return E_POINTER;
    }
    *document = nullptr;
    if (const HRESULT hr = NeedState(4); FAILED(hr)) {
        return hr;
    }
    try {
        // The document is parsed once per exchange under its lock and cached in document_.
        if (!document_) {
            DomDocument* fresh = DomDocument::Create();
            exchange_->Read([fresh](const XmlHttpExchange::Reply& reply) {
                return fresh->LoadBytes(reply.body);
            });
            // Attach takes over the reference from Create without adding one.
            document_.Attach(fresh);
        }
        // QueryInterface adds the caller's reference.
        return document_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(document));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_get_responseBody(VARIANT* body) {
    if (body == nullptr) {
        return E_POINTER;
    }
    VariantInit(body);
    if (const HRESULT hr = NeedState(4); FAILED(hr)) {
        return hr;
    }
    SAFEARRAY* array = exchange_->Read([](const XmlHttpExchange::Reply& reply) -> SAFEARRAY* {
        // The cast cannot truncate: the body is at most maxReplyBytes_, which is clamped to
        // kMaxXmlHttpReplyBytes, which fits a ULONG by the static_assert.
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reply.body.size()));
        if (bytes != nullptr && !reply.body.empty()) {
            // An empty body gives an array of zero elements, and nothing is copied.
            std::copy(reply.body.begin(), reply.body.end(), static_cast<char*>(bytes->pvData));
        }
        return bytes;
    });
    if (array == nullptr) {
        return E_OUTOFMEMORY;
    }
    body->vt = VT_ARRAY | VT_UI1;
    body->parray = array;
    return S_OK;
}

HRESULT XmlHttpRequest::raw_get_responseText(BSTR* text) {
    if (text == nullptr) {
        return E_POINTER;
    }
    *text = nullptr;
    if (const HRESULT hr = NeedState(4); FAILED(hr)) {
        return hr;
    }
    try {
        // The Content-Type value goes to DecodeBody along with the body bytes.
        const std::string contentType = ResponseHeader("Content-Type");
        return ReturnBstr(exchange_->Read([&contentType](const XmlHttpExchange::Reply& reply) {
            return DecodeBody(reply.body, contentType);
        }),
                          text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT XmlHttpRequest::raw_get_responseStream(VARIANT* body) {
    if (body == nullptr) {
        return E_POINTER;
    }
    VariantInit(body);
    if (const HRESULT hr = NeedState(4); FAILED(hr)) {
        return hr;
    }
    IStream* stream = exchange_->Read([](const XmlHttpExchange::Reply& reply) {
        // SHCreateMemStream copies the bytes, so the stream does not depend on the reply. Its one
        // reference passes to the VARIANT.
        return SHCreateMemStream(reinterpret_cast<const BYTE*>(reply.body.data()),
                                 static_cast<UINT>(reply.body.size()));
    });
    if (stream == nullptr) {
        return E_OUTOFMEMORY;
    }
    body->vt = VT_UNKNOWN;
    body->punkVal = stream;
    return S_OK;
}

HRESULT XmlHttpRequest::raw_get_readyState(LONG* state) {
    if (state == nullptr) {
        return E_POINTER;
    }
    *state = exchange_ ? exchange_->ReadyState() : 0;
    return S_OK;
}

HRESULT XmlHttpRequest::raw_put_maxReplyBytes(ULONGLONG bytes) {
    // The limit is clamped to kMaxXmlHttpReplyBytes, and it takes effect at the next send, which
    // passes maxReplyBytes_ on.
    maxReplyBytes_ = std::min(bytes, kMaxXmlHttpReplyBytes);
    return S_OK;
}

HRESULT XmlHttpRequest::raw_ReadResponseBody(const BodyReader& read) {
    if (const HRESULT hr = NeedState(4); FAILED(hr)) {
        return hr;
    }
    // read runs under the exchange's non-recursive mutex, so calling a reply getter from inside it
    // would deadlock.
    exchange_->Read([&read](const XmlHttpExchange::Reply& reply) { read(reply.body); });
    return S_OK;
}

HRESULT XmlHttpRequest::raw_put_onreadystatechange(IDispatch* handler) {
    // The handler is kept for later exchanges and passed to the current one, so tasks already
    // posted call the new handler.
    handler_ = handler;
    if (exchange_) {
        exchange_->SetHandler(handler_);
    }
    return S_OK;
}

}  // namespace platform
