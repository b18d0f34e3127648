#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "KIVOHPRMSync/filter/MultipartForm.h"
#include "platform/net/HttpText.h"
#include "platform/text/CodePage.h"

namespace {

constexpr const char* kCallSite = "KIVOHPRMSyncFilterImpl::CallServiceApi";
// The most bytes of a reply that a ServiceAPI call keeps: a page of records at the largest page
// size the service serves takes far less, and a reply is parsed whole, at several times its size.
constexpr ULONGLONG kMaxServiceReplyBytes = 64ull << 20;

struct ContentHeaders {
    CStdStr accept;
    CStdStr contentType;
};

ContentHeaders HeadersOf(ServiceApiContentMode mode, const CStdStr& multipartBoundary) {
    switch (mode) {
        case ServiceApiContentMode::Multipart:
            if (multipartBoundary.empty()) {
                LS_LOG_ERROR << "A multipart request needs the boundary of its form";
                throw E_INVALIDARG;
            }
            return {u"application/json", MultipartForm::ContentType(multipartBoundary)};
        case ServiceApiContentMode::Form:
            return {u"text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
                    u"application/x-www-form-urlencoded"};
        default:
            return {u"application/json", u"application/json"};
    }
}

// Sends the opened request; S_OK, or E_FAIL after logging any failure, whose text `failure`
// (may be null) receives.
HRESULT SendGuarded(const std::unique_ptr<ILSHttpRequest>& request, const CStdStr& url,
                    const _variant_t& body, ILSShutdownInformer* informer, CStdStr* failure) {
    try {
        CLSBaseWS::PerformAsyncVariantSend(request, url, body, informer);
        return S_OK;
    } catch (const LSHttpError& error) {
        CStdStr text = error.GetDisplayText();
        // The service's own words where it answered with its error (an object it cannot find).
        if (const CStdStr said = KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request);
            !said.empty()) {
            text += u"\n" + said;
        }
        LS_LOG_ERROR << kCallSite << ":Error : " << text;
        if (failure != nullptr) {
            *failure = text;
        }
        const CStdStr reply = KIVOHPRMSyncFilterImpl::GetResponseText(request);
        if (!reply.empty()) {
            LS_LOG_ERROR << kCallSite << ":Response : " << reply;
        }
    } catch (...) {
        // Whatever the guard makes of it, the send failed: never a success without a reply.
        HandleInterfaceException(kCallSite, __FILE__, __LINE__, failure);
    }
    return E_FAIL;
}

// The header `name` of the reply in `request`; "" when it has none or it cannot be read.
CStdStr ResponseHeaderText(ILSHttpRequest& request, const char16_t* name) {
    try {
        return CStdStr(request.getResponseHeader(name));
    } catch (...) {
        return CStdStr();
    }
}

void LogErrorPiece(const char* piece, const char* file, int line) {
    if (LSDiag::ErrorLoggingEnabled) {
        RedactedLogLine(file, line, google::GLOG_ERROR).stream() << piece;
    }
}

// Parses the reply of `request` into `value` from its bytes where the request holds them, with
// no copy of its text on the way to JsonCpp when they are UTF-8 already (as the ServiceAPI
// sends JSON); `failed` gets the reply's text when it does not parse.
bool ParseReply(ILSHttpRequest& request, Json::Reader& reader, Json::Value& value,
                CStdStr& failed) {
    const std::string contentType =
        platform::Utf16ToUtf8(platform::View(request.getResponseHeader(u"Content-Type")));
    bool parsed = false;
    request.ReadResponseBody([&](std::string_view body) {
        std::string decoded;
        const std::string_view text = platform::BodyAsUtf8(body, contentType, decoded);
        parsed = ParseJsonText(reader, text, value);
        if (!parsed) {
            failed = CStdStr(platform::Utf8ToUtf16(text));
        }
    });
    return parsed;
}

// The sending CallServiceApi, its failure's text given to `failure` (may be null).
HRESULT SendServiceRequest(std::unique_ptr<ILSHttpRequest>& request, const CStdStr& method,
                           const CStdStr& url, const _variant_t& body, ServiceApiContentMode mode,
                           ILSShutdownInformer* informer, const CStdStr& multipartBoundary,
                           CStdStr* failure, BusyRetry retry = BusyRetry::AfterEvery) {
    const ContentHeaders headers = HeadersOf(mode, multipartBoundary);
    request = CLSBaseWS::CreateHttpRequest();
    request->LimitResponseBytes(kMaxServiceReplyBytes);
    request->SetBusyRetry(retry);
    LS_LOG_DIAG << method << " to address:" << url;
    const HRESULT hr = request->open(method.c_str(), url.c_str(), _variant_t(true), _variant_t(u""),
                                     _variant_t(u""));
    if (FAILED(hr)) {
        LS_LOG_ERROR << "Failed to open request object" << LogHr(hr);
        return hr;
    }
    request->setRequestHeader(u"Accept", headers.accept.c_str());
    request->setRequestHeader(u"Content-Type", headers.contentType.c_str());
    return SendGuarded(request, url, body, informer, failure);
}

}  // namespace

HRESULT KIVOHPRMSyncFilterImpl::CallServiceApi(std::unique_ptr<ILSHttpRequest>& request,
                                               const CStdStr& method, CStdStr url,
                                               const _variant_t& body, ServiceApiContentMode mode,
                                               ILSShutdownInformerPtr informer,
                                               const CStdStr& multipartBoundary, BusyRetry retry,
                                               CStdStr* failure) {
    return SendServiceRequest(request, method, url, body, mode, informer, multipartBoundary,
                              failure, retry);
}

HRESULT KIVOHPRMSyncFilterImpl::CallServiceApi(CStdStr url, Json::Value& value,
                                               Json::Reader& reader,
                                               ILSShutdownInformerPtr informer, CStdStr* failure,
                                               CStdStr* date) {
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr =
        SendServiceRequest(request, u"Get", url, _variant_t(u""), ServiceApiContentMode::Json,
                           informer, CStdStr(), failure);
    if (FAILED(hr)) {
        return hr;
    }
    // A page can be megabytes: its text is not copied on the way to the parser.
    CStdStr text;
    if (ParseReply(*request, reader, value, text)) {
        if (date != nullptr) {
            *date = ResponseHeaderText(*request, u"Date");
        }
        return S_OK;
    }
    if (!text.empty()) {
        LogLongText(text.c_str(), __FILE__, __LINE__, LogErrorPiece);
    }
    LS_LOG_ERROR << "Reader error:\n" << reader.getFormattedErrorMessages();
    return E_FAIL;
}

CStdStr KIVOHPRMSyncFilterImpl::GetResponseText(const std::unique_ptr<ILSHttpRequest>& request) {
    try {
        return request ? CStdStr(request->responseText()) : CStdStr();
    } catch (...) {
        return CStdStr();
    }
}

CStdStr KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(
    const std::unique_ptr<ILSHttpRequest>& request) {
    try {
        if (!request) {
            return CStdStr();
        }
        CStdStr contentType(request->getResponseHeader(u"Content-Type"));
        if (contentType.MakeLower().find(u"application/json") == CStdStr::npos) {
            return CStdStr();
        }
        const CStdStr text(request->responseText());
        Json::Reader reader;
        Json::Value reply;
        if (!ParseWideJson(reader, text, reply)) {
            LS_LOG_ERROR << "Response:\n" << text;
            LS_LOG_ERROR << "Reader error:\n" << reader.getFormattedErrorMessages();
            return CStdStr();
        }
        const Json::Value& status = JsonMember(reply, "ResponseStatus");
        const Json::Value& code = JsonMember(status, "ErrorCode");
        const Json::Value& message = JsonMember(status, "Message");
        CStdStr result;
        if (code.isString() && !code.asString().empty()) {
            result = AsWString(code) + u": ";
        }
        if (message.isString()) {
            result += AsWString(message);
        }
        return result;
    } catch (...) {
        HandleInterfaceException("KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse",
                                 __FILE__, __LINE__, nullptr);
        return CStdStr();
    }
}
