#pragma once
// The base of a COM class of a module: the object's reference count, single-threaded (the
// class's objects live in one apartment, so the count takes no lock). The creators
// (PlainObject, AggregatableObject) count with it; the class itself declares its interface
// map (InterfaceMap.h) and no IUnknown method.

#include "platform/WinTypes.h"

namespace platform {

class ObjectRoot {
public:
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

protected:
    ObjectRoot() = default;
    ~ObjectRoot() = default;

    ULONG InternalAddRef() { return ++refs_; }
    ULONG InternalRelease() { return --refs_; }

private:
    ULONG refs_ = 0;
};

// Asks a new object (count 0) for `iid`; when that fails, the object's own last Release
// destroys it again.
template <class Object>
HRESULT QueryNewObject(Object* created, REFIID iid, void** object) {
    created->AddRef();
    const HRESULT hr = created->QueryInterface(iid, object);
    created->Release();
    return hr;
}

}  // namespace platform
