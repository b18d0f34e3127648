#pragma once
// The XMLHTTP request object of the class "msxml2.XMLHTTP" (IXMLHTTPRequest), over the
// platform's HTTP transfer. Releasing it while a transfer runs cancels the transfer and waits
// for its thread, which ends promptly; no readyState handler is called afterwards.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/net/IXMLHTTPRequest.h"
#include "platform/net/XmlHttpExchange.h"
#include "platform/xml/XmlDom.h"

inline constexpr CLSID CLSID_XMLHTTP = platform::GuidOf("{357E7496-8E28-4505-B793-AAA40CD9B2D8}");

namespace platform {

inline constexpr char16_t XmlHttpProgId[] = u"msxml2.XMLHTTP";

class XmlHttpRequest final
    : public ComObject<DispatchStubs<IXMLHTTPRequest>, IXMLHTTPReplyLimit, IXMLHTTPReplyBody> {
public:
    // A new request object with one reference.
    static XmlHttpRequest* Create();

    HRESULT QueryInterface(REFIID iid, void** object) override;
    HRESULT raw_open(BSTR method, BSTR url, VARIANT async, VARIANT user, VARIANT password) override;
    HRESULT raw_setRequestHeader(BSTR name, BSTR value) override;
    HRESULT raw_getResponseHeader(BSTR name, BSTR* value) override;
    HRESULT raw_getAllResponseHeaders(BSTR* headers) override;
    // `body`: none, a BSTR (sent as UTF-8), a byte array (VT_ARRAY | VT_UI1), or an IStream
    // (VT_UNKNOWN) of the size Stat gives now, read from offset 0 on the transfer's thread
    // while it is sent.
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
    HRESULT raw_put_maxReplyBytes(ULONGLONG bytes) override;
    HRESULT raw_ReadResponseBody(const BodyReader& read) override;

private:
    XmlHttpRequest() = default;
    ~XmlHttpRequest() override;

    // Ends the exchange in flight, if any, and forgets it with its reply.
    void Drop();
    // S_OK when the reply has reached `state`, else E_PENDING.
    HRESULT NeedState(LONG state) const;
    std::string ResponseHeader(std::string_view name) const;

    HttpRequestSpec request_;
    bool async_ = true;
    ULONGLONG maxReplyBytes_ = kMaxXmlHttpReplyBytes;
    std::shared_ptr<XmlHttpExchange> exchange_;
    IDispatchPtr handler_;
    IXMLDOMDocument2Ptr document_;
};

}  // namespace platform
