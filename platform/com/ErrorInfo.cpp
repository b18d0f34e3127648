/*
 * Implements the error information objects and the per-thread slot that carries one from a failing
 * callee to its caller. CreateErrorInfo hands out an ErrorInfoObject whose setters store texts
 * that the IErrorInfo getters copy back out. SetErrorInfo parks a reference to it in the
 * thread_local slot, and GetErrorInfo takes that reference away, leaving the slot empty.
 */
#include "platform/com/ErrorInfo.h"

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/BstrT.h"

namespace {

// The object CreateErrorInfo makes: written through ICreateErrorInfo, read through IErrorInfo.
class ErrorInfoObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // IUnknown is answered through the IErrorInfo base, so IUnknown queries through either
        // interface return the same pointer.
        if (iid == IID_IUnknown || iid == uuidof<IErrorInfo>()) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (iid == uuidof<ICreateErrorInfo>()) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT GetGUID(GUID* guid) override {
        if (guid == nullptr) {
            return E_INVALIDARG;
        }
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) override { return CopyOut(source_, source); }
    HRESULT GetDescription(BSTR* description) override {
        return CopyOut(description_, description);
    }
    HRESULT GetHelpFile(BSTR* helpFile) override { return CopyOut(helpFile_, helpFile); }
    HRESULT GetHelpContext(DWORD* helpContext) override {
        if (helpContext == nullptr) {
            return E_INVALIDARG;
        }
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) override { return Store(source, source_); }
    HRESULT SetDescription(LPOLESTR description) override {
        return Store(description, description_);
    }
    HRESULT SetHelpFile(LPOLESTR helpFile) override { return Store(helpFile, helpFile_); }
    HRESULT SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    static HRESULT CopyOut(const _bstr_t& text, BSTR* out) {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        // copy() makes a new BSTR for the caller. An allocation failure comes back as
        // E_OUTOFMEMORY rather than as an exception.
        try {
            *out = text.copy();
            return S_OK;
        } catch (const std::bad_alloc&) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    static HRESULT Store(LPCOLESTR text, _bstr_t& into) {
        try {
            into = text;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Starts at 1, the reference CreateErrorInfo hands to its caller.
    std::atomic<ULONG> refs_{1};
    GUID guid_{};
    _bstr_t source_;
    _bstr_t description_;
    _bstr_t helpFile_;
    DWORD helpContext_ = 0;
};

// The calling thread's error information; released when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    // Runs at thread exit and drops the reference of any info that no GetErrorInfo took.
    ~ThreadErrorInfo() {
        if (info != nullptr) {
            info->Release();
        }
    }
};

thread_local ThreadErrorInfo threadErrorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** created) {
    if (created == nullptr) {
        return E_INVALIDARG;
    }
    *created = new (std::nothrow) ErrorInfoObject;
    // A failed nothrow new leaves *created null, which turns into E_OUTOFMEMORY.
    return *created == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    // The new reference is added before the old one is released, so setting the info already held
    // cannot drop its count to zero in between.
    if (info != nullptr) {
        info->AddRef();
    }
    IErrorInfo* old = std::exchange(threadErrorInfo.info, info);
    if (old != nullptr) {
        old->Release();
    }
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (reserved != 0 || info == nullptr) {
        return E_INVALIDARG;
    }
    *info = std::exchange(threadErrorInfo.info, nullptr);
    return *info == nullptr ? S_FALSE : S_OK;
}
