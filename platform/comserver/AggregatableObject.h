#pragma once
// AggregatableObject<T>: an object of COM class T aggregated into an outer object. The
// object handed to the outer is the inner unknown, with a count and an interface lookup of its
// own; every interface of T that it hands out delegates its IUnknown methods to the outer
// object, so that the outer's identity and count hold for them. It holds a lock of its module
// for its life, as PlainObject does.

#include <new>

#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ModuleLock.h"
#include "platform/comserver/ObjectRoot.h"

namespace platform {

template <class T>
class AggregatableObject final : public IUnknown, public ObjectRoot, private ModuleLock {
public:
    // A new inner unknown for `outer` into *object. As COM requires, an outer object may ask
    // for IUnknown only (else CLASS_E_NOAGGREGATION). E_POINTER for a null `object`,
    // E_INVALIDARG for a null `outer`, E_OUTOFMEMORY.
    static HRESULT Create(ComModule& module, IUnknown* outer, REFIID iid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer == nullptr) {
            return E_INVALIDARG;
        }
        if (iid != IID_IUnknown) {
            return CLASS_E_NOAGGREGATION;
        }
        try {
            return QueryNewObject(new AggregatableObject(module, outer), iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // IUnknown answers the inner unknown itself; other IIDs T's map.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid != IID_IUnknown) {
            return InterfaceMap<T>::Query(contained_, iid, object);
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override {
        const ULONG left = InternalRelease();
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    // T inside the outer object: its IUnknown methods are the outer's.
    class Contained final : public T {
    public:
        explicit Contained(IUnknown* outer) : outer_(outer) {}
        ~Contained() = default;

        HRESULT QueryInterface(REFIID iid, void** object) override {
            return outer_->QueryInterface(iid, object);
        }
        ULONG AddRef() override { return outer_->AddRef(); }
        ULONG Release() override { return outer_->Release(); }

    private:
        IUnknown* outer_;  // not counted: the outer object holds the inner one
    };

    AggregatableObject(ComModule& module, IUnknown* outer)
        : ModuleLock(module), contained_(outer) {}
    ~AggregatableObject() = default;

    Contained contained_;
};

}  // namespace platform
