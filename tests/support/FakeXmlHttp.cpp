#include "tests/support/FakeXmlHttp.h"

#include <algorithm>

#include "platform/com/BstrResult.h"
#include "platform/com/ClassTable.h"
#include "platform/com/MemoryStream.h"
#include "platform/net/XmlHttpRequest.h"
#include "platform/text/CodePage.h"
#include "platform/xml/DomDocument.h"

namespace testsupport {
namespace {

std::u16string Text(BSTR text) {
    return std::u16string(text, SysStringLen(text));
}

// Compares ignoring ASCII case only, and differing lengths never match; for example, Content-Type
// matches content-type.
bool SameName(std::u16string_view a, std::u16string_view b) {
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c; };
    return std::ranges::equal(a, b, [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

HRESULT FakeXmlHttpScript::FailureOf(const std::string& call) const {
    const auto found = failures.find(call);
    return found == failures.end() ? S_OK : found->second;
}

void FakeXmlHttp::Register(std::shared_ptr<FakeXmlHttpScript> script) {
    platform::ClassTable::Register(
        CLSID_XMLHTTP, platform::XmlHttpProgId, [script](REFIID iid, void** object) -> HRESULT {
            // A create failure returns before a record is made, so objects holds one record per
            // fake actually built.
            if (const HRESULT hr = script->FailureOf("create"); FAILED(hr)) {
                return hr;
            }
            // The record is shared with the script, so tests can read what a fake saw after it is
            // released.
            auto record = std::make_shared<FakeXmlHttpRecord>();
            script->objects.push_back(record);
            FakeXmlHttp* fake = new FakeXmlHttp(script, record);
            const HRESULT hr = fake->QueryInterface(iid, object);
            fake->Release();
            return hr;
        });
}

HRESULT FakeXmlHttp::QueryInterface(REFIID iid, void** object) {
    // Only the IXMLHTTPRequest request is subject to the scripted QueryInterface failure.
    if (iid == uuidof<IXMLHTTPRequest>()) {
        if (const HRESULT hr = script_->FailureOf("QueryInterface"); FAILED(hr)) {
            *object = nullptr;
            return hr;
        }
    }
    return Answer<IXMLHTTPRequest, IDispatch, IRunnableObject>(iid, object);
}

// A scripted failure wins over the state test; needsReply marks getters that answer E_PENDING
// until send.
HRESULT FakeXmlHttp::Check(const char* call, bool needsReply) const {
    if (const HRESULT hr = script_->FailureOf(call); FAILED(hr)) {
        return hr;
    }
    return needsReply && !sent_ ? E_PENDING : S_OK;
}

HRESULT FakeXmlHttp::raw_open(BSTR method, BSTR url, VARIANT async, VARIANT user,
                              VARIANT password) {
    if (const HRESULT hr = Check("open", false); FAILED(hr)) {
        return hr;
    }
    // Reopening keeps counting opens, overwrites the recorded request and resets sent_, so reply
    // getters refuse again until the next send.
    ++record_->opens;
    record_->method = Text(method);
    record_->url = Text(url);
    record_->async = async;
    record_->user = user;
    record_->password = password;
    opened_ = true;
    sent_ = false;
    return S_OK;
}

HRESULT FakeXmlHttp::raw_setRequestHeader(BSTR name, BSTR value) {
    if (const HRESULT hr = Check("setRequestHeader", false); FAILED(hr)) {
        return hr;
    }
    record_->headers.emplace_back(Text(name), Text(value));
    return S_OK;
}

HRESULT FakeXmlHttp::raw_getResponseHeader(BSTR name, BSTR* value) {
    if (const HRESULT hr = Check("getResponseHeader", true); FAILED(hr)) {
        return hr;
    }
    for (const auto& [header, text] : reply_.headers) {
        if (SameName(header, Text(name))) {
            return platform::ReturnBstr(text, value);
        }
    }
    return platform::ReturnBstr(u"", value);
}

HRESULT FakeXmlHttp::raw_getAllResponseHeaders(BSTR* headers) {
    if (const HRESULT hr = Check("getAllResponseHeaders", true); FAILED(hr)) {
        return hr;
    }
    std::u16string block;
    for (const auto& [name, value] : reply_.headers) {
        block += name + u": " + value + u"\r\n";
    }
    return platform::ReturnBstr(block, headers);
}

HRESULT FakeXmlHttp::raw_send(VARIANT body) {
    if (const HRESULT hr = Check("send", false); FAILED(hr)) {
        return hr;
    }
    // send without a prior open, or after abort, is refused with E_UNEXPECTED before the body is
    // recorded.
    if (!opened_) {
        return E_UNEXPECTED;
    }
    record_->sentBodies.emplace_back(body);
    // The last scripted reply is never removed, so replies A, B answer A, B, B and so on; with
    // none, the previous reply_ stays.
    if (!script_->replies.empty()) {
        reply_ = script_->replies.front();
        if (script_->replies.size() > 1) {
            script_->replies.pop_front();
        }
    }
    // Each send restarts the countdown that readyState uses.
    pendingReads_ = reply_.pendingReads;
    sent_ = true;
    return S_OK;
}

HRESULT FakeXmlHttp::raw_abort() {
    // abort bypasses Check, so it cannot be scripted to fail, and returns the fake to the unopened
    // state.
    ++record_->aborts;
    opened_ = false;
    sent_ = false;
    return S_OK;
}

HRESULT FakeXmlHttp::raw_get_status(LONG* status) {
    if (const HRESULT hr = Check("status", true); FAILED(hr)) {
        return hr;
    }
    *status = reply_.status;
    return S_OK;
}

HRESULT FakeXmlHttp::raw_get_statusText(BSTR* text) {
    if (const HRESULT hr = Check("statusText", true); FAILED(hr)) {
        return hr;
    }
    return platform::ReturnBstr(reply_.statusText, text);
}

HRESULT FakeXmlHttp::raw_get_responseXML(IDispatch** document) {
    if (const HRESULT hr = Check("responseXML", true); FAILED(hr)) {
        return hr;
    }
    // The body is parsed into a fresh document on each call; the caller gets its IDispatch, and
    // the local reference is released.
    platform::DomDocument* parsed = platform::DomDocument::Create();
    parsed->LoadBytes(reply_.body);
    const HRESULT hr = parsed->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(document));
    parsed->Release();
    return hr;
}

HRESULT FakeXmlHttp::raw_get_responseBody(VARIANT* body) {
    // The VARIANT is initialized before the check, so a failing call leaves it VT_EMPTY.
    VariantInit(body);
    if (const HRESULT hr = Check("responseBody", true); FAILED(hr)) {
        return hr;
    }
    // The bytes go into a new one-dimensional byte SAFEARRAY, owned by the caller through the
    // VARIANT.
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reply_.body.size()));
    std::ranges::copy(reply_.body, static_cast<char*>(bytes->pvData));
    body->vt = VT_ARRAY | VT_UI1;
    body->parray = bytes;
    return S_OK;
}

HRESULT FakeXmlHttp::raw_get_responseText(BSTR* text) {
    if (const HRESULT hr = Check("responseText", true); FAILED(hr)) {
        return hr;
    }
    // The body bytes are decoded as UTF-8 for the text answer.
    return platform::ReturnUtf8AsBstr(reply_.body, text);
}

HRESULT FakeXmlHttp::raw_get_responseStream(VARIANT* body) {
    VariantInit(body);
    if (const HRESULT hr = Check("responseStream", true); FAILED(hr)) {
        return hr;
    }
    body->vt = VT_UNKNOWN;
    // Each call gives a new memory stream holding a copy of the body, positioned at its start.
    body->punkVal = SHCreateMemStream(reinterpret_cast<const BYTE*>(reply_.body.data()),
                                      static_cast<UINT>(reply_.body.size()));
    return S_OK;
}

HRESULT FakeXmlHttp::raw_get_readyState(LONG* state) {
    if (const HRESULT hr = Check("readyState", false); FAILED(hr)) {
        return hr;
    }
    ++record_->readyStateReads;
    // Unopened gives 0 and opened but unsent gives 1; after send, each poll uses up one pending
    // read before 4, so pendingReads 2 gives 1, 1, 4.
    if (!sent_) {
        *state = opened_ ? 1 : 0;
    } else if (pendingReads_ > 0) {
        --pendingReads_;
        *state = 1;
    } else {
        *state = 4;
    }
    return S_OK;
}

// The handler is accepted and dropped, so readiness is seen only by polling readyState.
HRESULT FakeXmlHttp::raw_put_onreadystatechange(IDispatch*) {
    return S_OK;
}

HRESULT FakeXmlHttp::GetRunningClass(LPCLSID clsid) {
    *clsid = CLSID_XMLHTTP;
    return S_OK;
}

HRESULT FakeXmlHttp::Run(IBindCtx*) {
    // Run succeeds unless scripted to fail, and no running state is tracked.
    return script_->FailureOf("Run");
}

}  // namespace testsupport
