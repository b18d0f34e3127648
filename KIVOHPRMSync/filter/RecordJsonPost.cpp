#include "KIVOHPRMSync/filter/RecordJsonPost.h"

#include <memory>

#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/TextHelpers.h"
#include "CorvaneCommon/hresult_exception.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"

void PostRecordJson(const CStdStr& body, const CStdStr& recordUri, const CStdStr& serviceUrl,
                    ILSShutdownInformerPtr informer, const char* failureLine) {
    std::unique_ptr<ILSHttpRequest> request;
    const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
        request, u"POST", serviceUrl + u"/Record?format=json", _variant_t(body.c_str()),
        ServiceApiContentMode::Json, std::move(informer));
    if (SUCCEEDED(hr)) {
        return;
    }
    LS_LOG_ERROR << failureLine << recordUri
                 << " Response:" << KIVOHPRMSyncFilterImpl::GetResponseText(request);
    const CStdStr error = KIVOHPRMSyncFilterImpl::ExtractHPRMJsonErrorFromResponse(request);
    if (!error.empty()) {
        throw hresult_exception(hr, WideToAnsi(error).c_str());
    }
    throw hr;
}
