/*
 * Implements the informer's methods. Each one logs a line in calls_ through Enter and answers the
 * failure set by Fail for its op, or S_OK. get_IsShutdownRequested counts questions and answers
 * true once the count reaches shutdownAfter_. get_IsOnTimer reports onTimer_. Both leave their
 * answer false when the call fails.
 */
#include "tests/support/TestShutdownInformer.h"

#include <utility>

#include "platform/text/CodePage.h"

namespace testsupport {

HRESULT TestShutdownInformer::QueryInterface(REFIID iid, void** object) {
    ILSShutdownInformer* informer = this;
    return AnswerQuery(iid, object,
                       {{IID_IUnknown, informer},
                        {IID_IDispatch, informer},
                        {uuidof<ILSShutdownInformer>(), informer}});
}

HRESULT TestShutdownInformer::Enter(InformerOp op, std::string entry) {
    calls_.push_back(std::move(entry));
    const auto failure = failures_.find(op);
    return failure == failures_.end() ? S_OK : failure->second;
}

HRESULT TestShutdownInformer::get_IsShutdownRequested(VARIANT_BOOL* requested) {
    if (requested == nullptr) {
        return E_POINTER;
    }
    *requested = VARIANT_FALSE;
    // The hook runs before counting and logging, so Questions() excludes the current question and
    // a ShutdownAfter call inside it affects this answer.
    if (onQuestion_) {
        onQuestion_();
    }
    // asked is zero-based: ShutdownAfter(2) answers false, false, then true from the third
    // question on; a failed question still counts.
    const int asked = questions_++;
    const HRESULT hr = Enter(InformerOp::IsShutdownRequested, "get_IsShutdownRequested");
    if (SUCCEEDED(hr) && shutdownAfter_ >= 0 && asked >= shutdownAfter_) {
        *requested = VARIANT_TRUE;
    }
    return hr;
}

HRESULT TestShutdownInformer::raw_ReportDownloadProgress(BSTR text, LONG reserved,
                                                         LONG bytesSoFar) {
    // A null BSTR logs an empty label, e.g. "ReportDownloadProgress  0 100" with two spaces.
    const std::u16string_view label = text == nullptr ? u"" : text;
    return Enter(InformerOp::ReportDownloadProgress,
                 "ReportDownloadProgress " + platform::Utf16ToUtf8(label) + " " +
                     std::to_string(reserved) + " " + std::to_string(bytesSoFar));
}

HRESULT TestShutdownInformer::get_IsOnTimer(VARIANT_BOOL* onTimer) {
    if (onTimer == nullptr) {
        return E_POINTER;
    }
    *onTimer = VARIANT_FALSE;
    const HRESULT hr = Enter(InformerOp::IsOnTimer, "get_IsOnTimer");
    if (SUCCEEDED(hr) && onTimer_) {
        *onTimer = VARIANT_TRUE;
    }
    return hr;
}

HRESULT TestShutdownInformer::raw_NotifyActivity() {
    return Enter(InformerOp::NotifyActivity, "NotifyActivity");
}

HRESULT TestShutdownInformer::raw_BeginDelay(LONG milliseconds) {
    return Enter(InformerOp::BeginDelay, "BeginDelay " + std::to_string(milliseconds));
}

HRESULT TestShutdownInformer::raw_EndDelay() {
    return Enter(InformerOp::EndDelay, "EndDelay");
}

}  // namespace testsupport
