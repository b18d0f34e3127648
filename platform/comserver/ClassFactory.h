#pragma once
// The class factory of one class of a module, as the module caches it. The module's cache
// holds the first reference, which does not lock the module; every further reference (a
// client's) does, as does LockServer(TRUE) until LockServer(FALSE).

#include "platform/com/ComObject.h"
#include "platform/com/IClassFactory.h"
#include "platform/comserver/ObjectEntry.h"

namespace platform {

class ClassFactory final : public ComObject<IClassFactory> {
public:
    // A new factory with the one reference of the cache; throws std::bad_alloc.
    static ClassFactory* Create(ComModule& module, ObjectCreator create);

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return Answer<IClassFactory>(iid, object);
    }
    ULONG AddRef() override;
    ULONG Release() override;

    // E_POINTER for a null `object`; otherwise what the class's creator answers.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(BOOL lock) override;

private:
    ClassFactory(ComModule& module, ObjectCreator create);

    ComModule& module_;
    ObjectCreator create_;
};

}  // namespace platform
