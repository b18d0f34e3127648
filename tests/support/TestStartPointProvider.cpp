/*
 * Counts every call, including one with a null pointer, and hands out a fresh copy of the text
 * even when the scripted result is a failure.
 */
#include "tests/support/TestStartPointProvider.h"

namespace testsupport {

HRESULT TestStartPointProvider::QueryInterface(REFIID iid, void** object) {
    return AnswerQuery(iid, object,
                       {{IID_IUnknown, this}, {uuidof<ILSStartPointProvider>(), this}});
}

HRESULT TestStartPointProvider::raw_GetStartPoint(BSTR* startPoint) {
    ++calls_;
    if (startPoint == nullptr) {
        return E_POINTER;
    }
    *startPoint =
        text_.empty() ? nullptr : SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return result_;
}

}  // namespace testsupport
