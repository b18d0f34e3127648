/*
 * Builds and owns a BSTR SAFEARRAY. The constructor creates the array at the list's length, locks
 * its data through Access, writes one BSTR per item and unlocks through Unaccess. DataAccess
 * records whether a lock is held, so each lock is released only once.
 */
#include "CorvaneCommon/LSSafeArrayVector.h"

#include <utility>

#include "CorvaneCommon/LogMacros.h"

LSSafeArrayVector::LSSafeArrayVector(const std::vector<CStdStr>& items)
    : array_(SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(items.size()))) {
    DataAccess access;
    try {
        access = Access();
        BSTR* element = access.begin;
        for (const CStdStr& item : items) {
            *element++ = SysAllocString(item.c_str());
        }
        Unaccess(access);
    } catch (...) {
        // A locked array cannot be destroyed, so a lock still held after a failed Unaccess is
        // released before SafeArrayDestroy frees the array and the BSTRs written so far.
        if (access.accessed) {
            SafeArrayUnaccessData(array_);
        }
        SafeArrayDestroy(array_);
        throw;
    }
}

LSSafeArrayVector::~LSSafeArrayVector() {
    if (array_ == nullptr) {
        return;
    }
    const HRESULT hr = SafeArrayDestroy(array_);
    if (FAILED(hr)) {
        LS_LOG_ERROR << u"Failed destroying SA " << LogHr(hr);
    }
}

SAFEARRAY* LSSafeArrayVector::Detach() {
    return std::exchange(array_, nullptr);
}

LSSafeArrayVector::DataAccess LSSafeArrayVector::Access() {
    void* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array_, &data);
    if (FAILED(hr)) {
        LS_LOG_ERROR << u"Failed accessing safearray data " << LogHr(hr);
        throw hr;
    }
    auto* begin = static_cast<BSTR*>(data);
    // end is begin plus the element count of the array's only dimension.
    return {array_, begin, begin + array_->rgsabound[0].cElements, true};
}

void LSSafeArrayVector::Unaccess(DataAccess& access) {
    if (!access.accessed) {
        return;
    }
    const HRESULT hr = SafeArrayUnaccessData(access.array);
    if (FAILED(hr)) {
        LS_LOG_ERROR << u"Failed calling SafeArrayUnaccessData() " << LogHr(hr);
        throw hr;
    }
    // Cleared only after success, so after a failed unlock the record still shows the lock as
    // held.
    access.accessed = false;
}
