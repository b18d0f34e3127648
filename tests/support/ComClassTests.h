#pragma once
// Helpers of the tests of COM classes: a query that is expected to succeed, and an outer object
// that aggregates an inner one.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/com/Unknown.h"

namespace testsupport {

// Asks `object` for I; S_OK expected. The answer holds a reference for the caller.
template <class I>
I* Query(IUnknown* object) {
    void* found = nullptr;
    EXPECT_EQ(object->QueryInterface(uuidof<I>(), &found), S_OK);
    return static_cast<I*>(found);
}

// An outer object on the stack that aggregates `inner`: it answers IUnknown itself and the
// interfaces given to Answer(), and asks the inner object for everything else. It counts its
// references in `refs` and never deletes itself.
class AggregatingOuter final : public IUnknown {
public:
    // Answers `iid` with `object` (not counted: the test keeps it alive while it is answered).
    void Answer(REFIID iid, IUnknown* object) { answers_.emplace_back(iid, object); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        for (const auto& [answered, answer] : answers_) {
            if (answered == iid) {
                return answer->QueryInterface(iid, object);
            }
        }
        if (iid != IID_IUnknown) {
            return inner->QueryInterface(iid, object);
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    IUnknown* inner = nullptr;
    ULONG refs = 1;

private:
    std::vector<std::pair<IID, IUnknown*>> answers_;
};

}  // namespace testsupport
