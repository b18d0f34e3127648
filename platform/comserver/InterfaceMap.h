#pragma once
// The interface map of a COM class T: the ordered table of the IIDs it answers, each with the
// sub-object (the interface pointer of one of T's bases) that answers it. The first entry's
// sub-object is the object's identity: it answers IUnknown. T declares its map as
//
//     static std::span<const platform::InterfaceEntry<Example>> InterfaceMap() {
//         using Map = platform::InterfaceMap<Example>;
//         static constexpr platform::InterfaceEntry<Example> map[] = {
//             Map::Entry<IExample>(),
//             Map::Entry<IDispatch, IExample>(),  // IDispatch answered by IExample's
//             Map::Entry<ISupportErrorInfo>(),
//         };
//         return map;
//     }
//
// and the creators (PlainObject, AggregatableObject) answer QueryInterface from it.

#include <span>

#include "platform/WinTypes.h"
#include "platform/com/Unknown.h"

namespace platform {

template <class T>
struct InterfaceEntry {
    IID iid;
    IUnknown* (*subObject)(T& object);
};

template <class T>
struct InterfaceMap {
    // The entry that answers I's IID with the sub-object of base `Via` (I itself, or an
    // interface derived from I where I is a base more than once, as IDispatch is).
    template <class I, class Via = I>
    static constexpr InterfaceEntry<T> Entry() {
        return {uuidof<I>(), &SubObject<I, Via>};
    }

    // The sub-object that answers `iid` (the identity for IUnknown); null when none does.
    static IUnknown* Find(T& object, REFIID iid) {
        const std::span<const InterfaceEntry<T>> map = T::InterfaceMap();
        if (map.empty()) {
            return nullptr;
        }
        if (iid == IID_IUnknown) {
            return map.front().subObject(object);
        }
        for (const InterfaceEntry<T>& entry : map) {
            if (entry.iid == iid) {
                return entry.subObject(object);
            }
        }
        return nullptr;
    }

    // QueryInterface over the map: S_OK with a reference added through the sub-object found,
    // E_NOINTERFACE with *out null, E_POINTER for a null `out`.
    static HRESULT Query(T& object, REFIID iid, void** out) {
        if (out == nullptr) {
            return E_POINTER;
        }
        IUnknown* found = Find(object, iid);
        *out = found;
        if (found == nullptr) {
            return E_NOINTERFACE;
        }
        found->AddRef();
        return S_OK;
    }

private:
    template <class I, class Via>
    static IUnknown* SubObject(T& object) {
        return static_cast<I*>(static_cast<Via*>(&object));
    }
};

}  // namespace platform
