#pragma once
// The module of an in-process COM server: what its exports do. It keeps
// - the lock count: objects of the module and the clients' locks on it (DllCanUnloadNow);
// - the object map: the module's classes in order, each with its class factory, created on
//   the first request for the class and cached (under the map's lock) until the module ends;
// - the resource instance, the module that dialogs and resources are loaded from;
// - the type library compiled into the module, found by the module's path while the module
//   lives (TypeLibraryLoader.h).
// Registration writes the classes root of a scope (per machine, or per user) and switches the
// calling thread's locale to LOCALE_SYSTEM_DEFAULT for its run.
//
// A server derives its module from this class, names its file (ModulePath) and may add an
// AppID script and replacements common to all its scripts.

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/comserver/ClassesRoot.h"
#include "platform/comserver/ObjectEntry.h"
#include "platform/comserver/Registrar.h"
#include "platform/comserver/TypeLibrary.h"
#include "platform/comserver/TypeLibraryLoader.h"
#include "platform/system/ResourceModule.h"

namespace platform {

class ClassFactory;

class ComModule {
public:
    ComModule(std::vector<ObjectEntry> objects, std::optional<TypeLibrary> typeLibrary);
    // Releases the cached class factories.
    virtual ~ComModule();
    ComModule(const ComModule&) = delete;
    ComModule& operator=(const ComModule&) = delete;

    // The lock count after the change.
    LONG Lock();
    LONG Unlock();
    LONG GetLockCount() const;

    // The class factory of `clsid` asked for `iid`: E_POINTER for a null `object` (else it is
    // set, null on failure); CLASS_E_CLASSNOTAVAILABLE for a class not in the map;
    // E_OUTOFMEMORY; else what the factory answers.
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
    // S_FALSE while the lock count is above 0, else S_OK.
    HRESULT DllCanUnloadNow() const;
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
    // Registers (install) or unregisters; per user when `commandLine` is "user" in any case
    // of A to Z, else per machine; the switch holds for this call only. A failing install
    // unregisters what it wrote and answers its own failure.
    HRESULT DllInstall(BOOL install, LPCWSTR commandLine);

    // The AppID script, then each class's script in map order, then the type library; stops
    // at the first failure and answers it.
    HRESULT RegisterServer(RegistrationScope scope);
    // Each class's script, the type library, then the AppID script; goes on past a failure
    // and answers the first.
    HRESULT UnregisterServer(RegistrationScope scope);

    // Makes `instance` the resource instance; answers the one it replaces (null at first).
    HINSTANCE SetResourceInstance(HINSTANCE instance);
    HINSTANCE GetResourceInstance() const;

    // The module's file: %MODULE% of its scripts and the file registered for its library.
    virtual std::u16string ModulePath() const = 0;

protected:
    // Adds the replacements that every script of the module gets; none here.
    virtual void AddCommonRGSReplacements(Registrar& registrar);
    // Runs the module's AppID script; the module has none here (S_OK).
    virtual HRESULT UpdateRegistryAppId(bool doRegister, RegistrationScope scope);
    // Runs `script` with the replacements "MODULE" (ModulePath), the common ones and `extra`.
    HRESULT UpdateRegistryFromScript(
        std::u16string_view script, bool doRegister, RegistrationScope scope,
        std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> extra = {});

private:
    // The cached factory of entry `index`, created when missing; null when out of memory.
    ClassFactory* CachedFactory(std::size_t index);

    std::vector<ObjectEntry> objects_;
    std::mutex objectsLock_;
    std::vector<ClassFactory*> factories_;  // one reference each, of the cache
    std::atomic<LONG> locks_{0};
    std::atomic<HINSTANCE> resourceInstance_{nullptr};
    std::optional<EmbeddedTypeLibrary> typeLibrary_;
};

}  // namespace platform
