/*
 * Posts JSON bodies to the service's record endpoint and reads the record out of the replies.
 * PostTo makes the one request and handles its failure. The PostRecordJson overloads differ in
 * whether a leftover failure HRESULT is returned or thrown, and in whether a record is read back.
 * ReadRecordReply checks a reply for a first result that has a uri.
 */
#include "KIVOHPRMSync/filter/RecordJsonPost.h"

#include "CorvaneCommon/JsonBridge.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

namespace {

constexpr const char16_t kRecordPost[] = u"/Record?format=json";

// Posts `body` to `url`, the request (with its reply) in `request`; answers and fails as
// PostRecordJson.
HRESULT PostTo(const CStdStr& url, const CStdStr& body, const CStdStr& recordUri,
               ILSShutdownInformerPtr informer, const char* failureLine, CStdStr& reply,
               std::unique_ptr<ILSHttpRequest>& request) {
    // CallServiceApi fills `request`, which the caller keeps so it can read the reply afterwards.
    const HRESULT hr =
        KIVOHPRMSyncFilterImpl::CallServiceApi(request, u"POST", url, _variant_t(body.c_str()),
                                               ServiceApiContentMode::Json, std::move(informer));
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    // `reply` is written only on failure; on success it is left as it was.
    reply = KIVOHPRMSyncFilterImpl::GetResponseText(request);
    LS_LOG_ERROR << failureLine << recordUri << " Response:" << reply;
    const CStdStr error = KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request);
    // An HPRM error text in the reply goes out as the exception's message; without one, the
    // HRESULT is returned for the caller to handle.
    if (!error.empty()) {
        throw hresult_exception(hr, WideToAnsi(error).c_str());
    }
    return hr;
}

}  // namespace

HRESULT PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                       ILSShutdownInformerPtr informer, const char* failureLine, CStdStr& reply) {
    std::unique_ptr<ILSHttpRequest> request;
    // The request is dropped on return; only the reply text is kept.
    return PostTo(serviceUrl + kRecordPost, body, recordUri, std::move(informer), failureLine,
                  reply, request);
}

void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    ILSShutdownInformerPtr informer, const char* failureLine) {
    CStdStr reply;
    const HRESULT hr =
        PostRecordJson(body, recordUri, serviceUrl, std::move(informer), failureLine, reply);
    if (FAILED(hr)) {
        // A failure without an HPRM error text is thrown as the bare HRESULT.
        throw hr;
    }
}

void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    const CStdStr& properties, ILSShutdownInformerPtr informer,
                    const char* failureLine, Json::Value& record) {
    std::unique_ptr<ILSHttpRequest> request;
    CStdStr reply;
    // The properties join the existing "?format=json" query with "&".
    const HRESULT hr = PostTo(CStdStr(serviceUrl + kRecordPost + u"&properties=" + properties),
                              body, recordUri, std::move(informer), failureLine, reply, request);
    if (FAILED(hr)) {
        throw hr;
    }
    Json::Reader reader;
    Json::Value parsed;
    const Json::Value* found = nullptr;
    // A reply that does not parse, or has no Results array, an empty one, or a first result that
    // is not an object, leaves `record` a null value rather than throwing.
    if (ParseWideJson(reader, CStdStr(request->responseText()), parsed)) {
        const Json::Value& results = JsonMember(parsed, "Results");
        found = results.isArray() && !results.empty() ? &results[0] : nullptr;
    }
    record = found != nullptr && found->isObject() ? *found : Json::Value();
}

bool ReadRecordReply(ILSHttpRequest& request, Json::Value& record) {
    const CStdStr text(request.responseText());
    Json::Reader reader;
    Json::Value reply;
    if (!ParseWideJson(reader, text, reply)) {
        LS_LOG_ERROR << "Response:\n" << text;
        if (!text.empty()) {
            LS_LOG_ERROR << "Reader error:\n" << reader.getFormattedErrorMessages();
        }
        return false;
    }
    const Json::Value& results = JsonMember(reply, "Results");
    const Json::Value& uri = results.isArray() && !results.empty() ? JsonMember(results[0], "Uri")
                                                                   : Json::Value::nullSingleton();
    // A missing, non-integer or negative Uri, such as -1, counts as no record.
    if (!uri.isInt64() || uri.asInt64() < 0) {
        LS_LOG_ERROR << "Response, failed to find result:\n" << text;
        return false;
    }
    // A Uri was found, so Results is a non-empty array and [0] exists.
    record = results[0];
    return true;
}
