#pragma once
// PlainObject<T>: an object of COM class T on its own (not aggregated). Its IUnknown methods
// are the object's: QueryInterface through T's interface map, AddRef and Release on T's one
// count, which starts at 0. It holds a lock of its module from before T is constructed until
// after T is destroyed, and deletes itself at its last Release.

#include <new>
#include <type_traits>

#include "platform/WinTypes.h"
#include "platform/comserver/InterfaceMap.h"
#include "platform/comserver/ModuleLock.h"
#include "platform/comserver/ObjectRoot.h"

namespace platform {

template <class T>
class PlainObject final : private ModuleLock, public T {
    static_assert(std::is_base_of_v<ObjectRoot, T>, "a COM class derives from ObjectRoot");

public:
    // A new object asked for `iid` into *object; when that fails the object is destroyed
    // again and the failure is the answer. E_POINTER for a null `object`; E_OUTOFMEMORY.
    static HRESULT Create(ComModule& module, REFIID iid, void** object) {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        try {
            return QueryNewObject(new PlainObject(module), iid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return InterfaceMap<T>::Query(*this, iid, object);
    }
    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override {
        const ULONG left = this->InternalRelease();
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    explicit PlainObject(ComModule& module) : ModuleLock(module) {}
    ~PlainObject() = default;
};

}  // namespace platform
