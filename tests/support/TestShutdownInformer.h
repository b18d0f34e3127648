#pragma once
// The test host's shutdown informer: asks for shutdown after a scripted number of questions,
// says whether it calls from a timer, fails the methods it is told to, and logs every call in
// order: "get_IsShutdownRequested", "ReportDownloadProgress <text> <reserved> <bytes>",
// "get_IsOnTimer", "NotifyActivity", "BeginDelay <milliseconds>", "EndDelay".

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hostapi/ShutdownInformerSlots.h"
#include "tests/support/TestComObject.h"

namespace testsupport {

enum class InformerOp {
    IsShutdownRequested,
    ReportDownloadProgress,
    IsOnTimer,
    NotifyActivity,
    BeginDelay,
    EndDelay,
};

class TestShutdownInformer final : public hostapi::ShutdownInformerSlots,
                                   public RefCounted<TestShutdownInformer> {
public:
    // A new informer, never asking for shutdown, holding one reference for the caller.
    static TestShutdownInformer* Create() { return new TestShutdownInformer; }

    // The first `questions` questions answer VARIANT_FALSE, every later one VARIANT_TRUE (0
    // asks for shutdown at once; a negative count never).
    void ShutdownAfter(int questions) { shutdownAfter_ = questions; }
    void SetOnTimer(bool onTimer) { onTimer_ = onTimer; }
    // Runs `action` at every shutdown question, before the answer.
    void OnQuestion(std::function<void()> action) { onQuestion_ = std::move(action); }
    // `op` answers `hr` from now on.
    void Fail(InformerOp op, HRESULT hr) { failures_[op] = hr; }

    // The shutdown questions asked so far.
    int Questions() const { return questions_; }
    const std::vector<std::string>& Calls() const { return calls_; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT get_IsShutdownRequested(VARIANT_BOOL* requested) override;
    HRESULT raw_ReportDownloadProgress(BSTR text, LONG reserved, LONG bytesSoFar) override;
    HRESULT get_IsOnTimer(VARIANT_BOOL* onTimer) override;
    HRESULT raw_NotifyActivity() override;
    HRESULT raw_BeginDelay(LONG milliseconds) override;
    HRESULT raw_EndDelay() override;

private:
    friend class RefCounted<TestShutdownInformer>;
    TestShutdownInformer() = default;
    ~TestShutdownInformer() = default;

    // Logs `entry` and answers the failure ordered for `op`, or S_OK.
    HRESULT Enter(InformerOp op, std::string entry);

    int shutdownAfter_ = -1;
    int questions_ = 0;
    bool onTimer_ = false;
    std::function<void()> onQuestion_;
    std::map<InformerOp, HRESULT> failures_;
    std::vector<std::string> calls_;
};

}  // namespace testsupport
