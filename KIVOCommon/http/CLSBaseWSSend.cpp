/*
 * Sends a prepared request through the request's own retrying send, after reporting activity to
 * the informer and setting the User-Agent when one is known. When performance logging is on, it
 * logs the elapsed milliseconds together with the SOAP action.
 */
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/UserAgent.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "KIVOCommon/http/LogRedaction.h"
#include "platform/system/Clock.h"

namespace CLSBaseWS {
namespace {

// The SOAP action the caller set, else the URL; without the SharePoint namespace.
CStdStr ActionForPerfLog(ILSHttpRequest& request, const CStdStr& url) {
    CStdStr action(request.getRequestHeader(u"SOAPAction"));
    // A request without a SOAPAction header is logged by its URL.
    if (action.empty()) {
        action = url;
    }
    // Removes every occurrence; the search resumes at the same index because the following text
    // has shifted there.
    for (auto at = action.find(SharePointSoapNamespace); at != CStdStr::npos;
         at = action.find(SharePointSoapNamespace, at)) {
        action.erase(at, SharePointSoapNamespace.size());
    }
    return action;
}

}  // namespace

void PerformAsyncVariantSend(const std::unique_ptr<ILSHttpRequest>& request, const CStdStr& url,
                             const _variant_t& body, ILSShutdownInformer* informer) {
    if (informer != nullptr) {
        informer->raw_NotifyActivity();
    }
    const CStdStr userAgent = GetUserAgent();
    if (!userAgent.empty()) {
        request->setRequestHeader(u"User-Agent", userAgent.c_str());
    }
    const ULONGLONG start = GetTickCount64();
    CStdStr action;
    if (LSDiag::PerfLoggingEnabled) {
        action = ActionForPerfLog(*request, url);
    }
    // A 404 fails here because notFoundIsOk is false. If this throws, no perf line is written.
    request->PerformAsyncVariantSend(url, body, informer, false, true);
    LS_LOG_PERF_DIAG << "|CLSBaseWS::PerformAsyncVariantSend|PERF|End|" << GetTickCount64() - start
                     << "|1|WS|" << action;
}

}  // namespace CLSBaseWS
