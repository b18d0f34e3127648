#pragma once
// A start-point provider of the test host: answers raw_GetStartPoint with a scripted text
// and result and counts the calls.

#include <string>

#include "hostapi/ILSStartPointProvider.h"
#include "tests/support/TestComObject.h"

namespace testsupport {

class TestStartPointProvider final : public ILSStartPointProvider,
                                     public RefCounted<TestStartPointProvider> {
public:
    // A new provider holding one reference for the caller; it answers S_OK with `text`.
    static TestStartPointProvider* Create(std::u16string text) {
        return new TestStartPointProvider(std::move(text));
    }

    // raw_GetStartPoint answers `hr` from now on, still handing out the text.
    void SetResult(HRESULT hr) { result_ = hr; }
    int Calls() const { return calls_; }

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }
    HRESULT raw_GetStartPoint(BSTR* startPoint) override;

private:
    friend class RefCounted<TestStartPointProvider>;
    explicit TestStartPointProvider(std::u16string text) : text_(std::move(text)) {}
    ~TestStartPointProvider() = default;

    std::u16string text_;
    HRESULT result_ = S_OK;
    int calls_ = 0;
};

}  // namespace testsupport
