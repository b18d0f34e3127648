/*
 * Runs registration. DllRegisterServer and DllUnregisterServer work per machine, and DllInstall
 * takes its scope from its command line. Each run switches the thread locale, feeds the map's
 * scripts through a Registrar, and registers or unregisters the type library with them.
 * Registering stops at its first failure; unregistering runs every step and keeps the first
 * failure.
 */
#include "platform/comserver/ComModule.h"
#include "platform/comserver/TypeLibraryRegistration.h"
#include "platform/text/LetterCase.h"
#include "platform/text/Locale.h"

namespace platform {
namespace {

// Switches the calling thread's locale for its life.
class ThreadLocaleSwitch {
public:
    // The previous locale is read before the switch, so the destructor can put it back even when
    // the run fails.
    explicit ThreadLocaleSwitch(LCID locale) : previous_(GetThreadLocale()) {
        SetThreadLocale(locale);
    }
    ~ThreadLocaleSwitch() { SetThreadLocale(previous_); }
    ThreadLocaleSwitch(const ThreadLocaleSwitch&) = delete;
    ThreadLocaleSwitch& operator=(const ThreadLocaleSwitch&) = delete;

private:
    LCID previous_;
};

// Keeps the first failure of a run of steps that all run.
void KeepFirstFailure(HRESULT& first, HRESULT hr) {
    // Only the first failure is kept: starting from S_OK, E_FAIL and then E_OUTOFMEMORY leave
    // E_FAIL.
    if (SUCCEEDED(first) && FAILED(hr)) {
        first = hr;
    }
}

}  // namespace

HRESULT ComModule::DllRegisterServer() {
    return RegisterServer(RegistrationScope::Machine);
}

HRESULT ComModule::DllUnregisterServer() {
    return UnregisterServer(RegistrationScope::Machine);
}

HRESULT ComModule::DllInstall(BOOL install, LPCWSTR commandLine) {
    const RegistrationScope scope =
        commandLine != nullptr && EqualsIgnoringCaseAZ(commandLine, u"user")
            ? RegistrationScope::User
            : RegistrationScope::Machine;
    if (!install) {
        return UnregisterServer(scope);
    }
    const HRESULT hr = RegisterServer(scope);
    // The cleanup removes what a partial install wrote; its own result is dropped, so the caller
    // sees why registering failed.
    if (FAILED(hr)) {
        UnregisterServer(scope);
    }
    return hr;
}

HRESULT ComModule::RegisterServer(RegistrationScope scope) {
    const ThreadLocaleSwitch locale(LOCALE_SYSTEM_DEFAULT);
    HRESULT hr = UpdateRegistryAppId(true, scope);
    for (const ObjectEntry& entry : objects_) {
        // Once a step fails, the remaining scripts are skipped, and so is the type library.
        if (SUCCEEDED(hr)) {
            hr = UpdateRegistryFromScript(entry.registryScript, true, scope);
        }
    }
    if (SUCCEEDED(hr) && typeLibrary_) {
        hr = RegisterTypeLibrary(*typeLibrary_->Library(), ModulePath(), scope);
    }
    return hr;
}

HRESULT ComModule::UnregisterServer(RegistrationScope scope) {
    const ThreadLocaleSwitch locale(LOCALE_SYSTEM_DEFAULT);
    HRESULT hr = S_OK;
    for (const ObjectEntry& entry : objects_) {
        KeepFirstFailure(hr, UpdateRegistryFromScript(entry.registryScript, false, scope));
    }
    if (typeLibrary_) {
        KeepFirstFailure(hr, UnregisterTypeLibrary(*typeLibrary_->Library(), scope));
    }
    KeepFirstFailure(hr, UpdateRegistryAppId(false, scope));
    return hr;
}

void ComModule::AddCommonRGSReplacements(Registrar&) {}

HRESULT ComModule::UpdateRegistryAppId(bool, RegistrationScope) {
    return S_OK;
}

HRESULT ComModule::UpdateRegistryFromScript(
    std::u16string_view script, bool doRegister, RegistrationScope scope,
    std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> extra) {
    Registrar registrar;
    // MODULE is added before the common and extra replacements, so every script the module runs
    // gets it.
    registrar.AddReplacement(u"MODULE", ModulePath());
    AddCommonRGSReplacements(registrar);
    for (const auto& [name, value] : extra) {
        registrar.AddReplacement(name, value);
    }
    return doRegister ? registrar.RegisterScript(script, scope)
                      : registrar.UnregisterScript(script, scope);
}

}  // namespace platform
