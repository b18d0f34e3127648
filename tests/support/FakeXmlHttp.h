#pragma once
// A scripted XMLHTTP object for what a real server cannot show: failing creation, activation
// or calls, a status such as 1223, and the pace at which readyState reaches 4. Register puts
// it into the class table under the class and ProgID of the real one ("msxml2.XMLHTTP"), so
// every object made from then on is a fake that shares the test's script.
//
// Each send takes the next scripted reply (the last one answers every later send). Until the
// first send the reply getters answer E_PENDING. Failures are scripted by name: "create" (the
// class factory), "QueryInterface" (for IXMLHTTPRequest), "Run" (OleRun), and the method
// names "open", "setRequestHeader", "send", "readyState", "status", "statusText",
// "getResponseHeader", "getAllResponseHeaders", "responseBody", "responseText",
// "responseStream", "responseXML"; a failing call records nothing.

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/IRunnableObject.h"
#include "platform/net/IXMLHTTPRequest.h"

namespace testsupport {

struct FakeXmlHttpReply {
    LONG status = 200;
    std::u16string statusText = u"OK";
    std::vector<std::pair<std::u16string, std::u16string>> headers;
    std::string body;
    // readyState reads after the send that still answer 1 before one answers 4.
    int pendingReads = 0;
};

// What one fake object was asked, in order.
struct FakeXmlHttpRecord {
    int opens = 0;
    std::u16string method;
    std::u16string url;
    _variant_t async;
    _variant_t user;
    _variant_t password;
    std::vector<std::pair<std::u16string, std::u16string>> headers;
    std::vector<_variant_t> sentBodies;
    int readyStateReads = 0;
    int aborts = 0;
    bool released = false;  // the object's last reference went
};

struct FakeXmlHttpScript {
    std::deque<FakeXmlHttpReply> replies;
    std::map<std::string, HRESULT> failures;
    // One record per object made, in order of creation.
    std::vector<std::shared_ptr<FakeXmlHttpRecord>> objects;

    HRESULT FailureOf(const std::string& call) const;
};

class FakeXmlHttp final
    : public platform::ComObject<platform::DispatchStubs<IXMLHTTPRequest>, IRunnableObject> {
public:
    static void Register(std::shared_ptr<FakeXmlHttpScript> script);

    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT raw_open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) override;
    HRESULT raw_setRequestHeader(BSTR name, BSTR value) override;
    HRESULT raw_getResponseHeader(BSTR name, BSTR* value) override;
    HRESULT raw_getAllResponseHeaders(BSTR* headers) override;
    HRESULT raw_send(VARIANT body) override;
    HRESULT raw_abort() override;
    HRESULT raw_get_status(LONG* status) override;
    HRESULT raw_get_statusText(BSTR* text) override;
    HRESULT raw_get_responseXML(IDispatch** document) override;
    HRESULT raw_get_responseBody(VARIANT* body) override;
    HRESULT raw_get_responseText(BSTR* text) override;
    HRESULT raw_get_responseStream(VARIANT* body) override;
    HRESULT raw_get_readyState(LONG* state) override;
    HRESULT raw_put_onreadystatechange(IDispatch* handler) override;

    HRESULT GetRunningClass(LPCLSID clsid) override;
    HRESULT Run(IBindCtx* context) override;
    BOOL IsRunning() override { return TRUE; }
    HRESULT LockRunning(BOOL, BOOL) override { return S_OK; }
    HRESULT SetContainedObject(BOOL) override { return S_OK; }

private:
    FakeXmlHttp(std::shared_ptr<FakeXmlHttpScript> script,
                std::shared_ptr<FakeXmlHttpRecord> record)
        : script_(std::move(script)), record_(std::move(record)) {}
    ~FakeXmlHttp() override { record_->released = true; }

    // The scripted failure of `call`, or E_PENDING when the reply is asked for before a send.
    HRESULT Check(const char* call, bool needsReply) const;

    std::shared_ptr<FakeXmlHttpScript> script_;
    std::shared_ptr<FakeXmlHttpRecord> record_;
    FakeXmlHttpReply reply_;
    bool opened_ = false;
    bool sent_ = false;
    int pendingReads_ = 0;
};

}  // namespace testsupport
