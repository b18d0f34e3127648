#pragma once
// ComObject<Interfaces...>: the IUnknown part of a COM object class of this platform layer.
// It derives from the interfaces, counts references (safe across threads) and deletes the
// object at its last Release. The class answers QueryInterface with Answer<...>, listing every
// interface it hands out, bases included; the first one stands for IUnknown:
//     HRESULT QueryInterface(REFIID iid, void** object) override {
//         return Answer<IExample, IDispatch>(iid, object);
//     }
// DispatchStubs<I> fills the IDispatch methods of I, which no caller invokes by name.

#include <atomic>

#include "platform/com/Unknown.h"

namespace platform {

template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    template <class First, class... Rest>
    HRESULT Answer(REFIID iid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (iid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        } else {
            Find<First, Rest...>(iid, object);
        }
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

private:
    template <class... Listed>
    void Find(REFIID iid, void** object) {
        // The first listed interface of that id answers.
        static_cast<void>(
            ((iid == uuidof<Listed>() && (*object = static_cast<Listed*>(this)) != nullptr) ||
             ...));
    }

    std::atomic<ULONG> refs_{1};
};

template <class I>
class DispatchStubs : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) {
            *count = 0;
        }
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    ~DispatchStubs() = default;
};

}  // namespace platform
