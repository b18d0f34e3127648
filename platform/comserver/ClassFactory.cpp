/*
 * Serves the factory of one class: references past the cache's first one hold a module lock, and
 * CreateInstance passes the module and its arguments to the class's creator.
 */
#include "platform/comserver/ClassFactory.h"

#include "platform/comserver/ComModule.h"

namespace platform {

ClassFactory* ClassFactory::Create(ComModule& module, ObjectCreator create) {
    return new ClassFactory(module, create);
}

ClassFactory::ClassFactory(ComModule& module, ObjectCreator create)
    : module_(module), create_(create) {}

ULONG ClassFactory::AddRef() {
    const ULONG refs = ComObject::AddRef();
    // The step from 1 to 2 is the first reference past the cache's and takes the lock; a later
    // step, such as 2 to 3, takes none.
    if (refs == 2) {
        module_.Lock();
    }
    return refs;
}

ULONG ClassFactory::Release() {
    ComModule& module = module_;
    // The module is read before Release, so it is not reached through this once the count has
    // dropped.
    const ULONG left = ComObject::Release();
    if (left == 1) {
        module.Unlock();
    }
    return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    return create_(module_, outer, iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        module_.Lock();
    } else {
        module_.Unlock();
    }
    return S_OK;
}

}  // namespace platform
