#pragma once
// One entry of a module's object map: a COM class's CLSID, its registrar script and its
// creator. The module hands out the class's factory, which creates the class's objects
// through the creator: plain, or aggregated when the caller gives an outer object.
//
//     platform::ObjectEntry::For<CExample>(CLSID_Example, ExampleRegistryScript)

#include <string_view>

#include "platform/WinTypes.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"
#include "platform/comserver/AggregatableObject.h"
#include "platform/comserver/PlainObject.h"

namespace platform {

class ComModule;

// A new object of the class asked for `iid` into *object: on its own when `outer` is null,
// else aggregated into `outer`.
using ObjectCreator = HRESULT (*)(ComModule& module, IUnknown* outer, REFIID iid, void** object);

template <class T>
HRESULT CreateObject(ComModule& module, IUnknown* outer, REFIID iid, void** object) {
    return outer == nullptr ? PlainObject<T>::Create(module, iid, object)
                            : AggregatableObject<T>::Create(module, outer, iid, object);
}

struct ObjectEntry {
    CLSID clsid;
    std::u16string_view registryScript;
    ObjectCreator create;

    template <class T>
    static ObjectEntry For(REFCLSID clsid, std::u16string_view registryScript) {
        return {clsid, registryScript, &CreateObject<T>};
    }
};

}  // namespace platform
