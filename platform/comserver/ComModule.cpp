/*
 * Keeps the module's counts and its object map. Lock and Unlock change an atomic count that
 * DllCanUnloadNow reads. DllGetClassObject finds a class by its CLSID and answers through a
 * factory that CachedFactory makes on first use and keeps until the destructor releases it.
 */
#include "platform/comserver/ComModule.h"

#include <new>

#include "platform/comserver/ClassFactory.h"

namespace platform {

ComModule::ComModule(std::vector<ObjectEntry> objects, std::optional<TypeLibrary> typeLibrary)
    : objects_(std::move(objects)), factories_(objects_.size(), nullptr) {
    if (typeLibrary) {
        typeLibrary_.emplace(std::make_shared<const TypeLibrary>(std::move(*typeLibrary)),
                             [this] { return ModulePath(); });
    }
}

ComModule::~ComModule() {
    // The library, which calls back into this for the module's path, is dropped before the
    // factories are released.
    typeLibrary_.reset();
    for (ClassFactory* factory : factories_) {
        if (factory != nullptr) {
            factory->Release();
        }
    }
}

LONG ComModule::Lock() {
    return ++locks_;
}

LONG ComModule::Unlock() {
    return --locks_;
}

LONG ComModule::GetLockCount() const {
    return locks_;
}

HRESULT ComModule::DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    for (std::size_t index = 0; index < objects_.size(); ++index) {
        // The first entry with a matching CLSID serves the request; a later entry with the same
        // CLSID is never reached.
        if (objects_[index].clsid != clsid) {
            continue;
        }
        ClassFactory* factory = CachedFactory(index);
        if (factory == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = factory->QueryInterface(iid, object);
        // A factory that succeeds but hands back no pointer is answered as a class that is not
        // available.
        return SUCCEEDED(hr) && *object == nullptr ? CLASS_E_CLASSNOTAVAILABLE : hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::DllCanUnloadNow() const {
    return GetLockCount() > 0 ? S_FALSE : S_OK;
}

HINSTANCE ComModule::SetResourceInstance(HINSTANCE instance) {
    return resourceInstance_.exchange(instance);
}

HINSTANCE ComModule::GetResourceInstance() const {
    return resourceInstance_;
}

ClassFactory* ComModule::CachedFactory(std::size_t index) {
    // With the lock held, two threads that ask at once for a missing factory create only one.
    std::lock_guard guard(objectsLock_);
    if (factories_[index] == nullptr) {
        try {
            factories_[index] = ClassFactory::Create(*this, objects_[index].create);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return factories_[index];
}

}  // namespace platform
