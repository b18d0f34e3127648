#include "KIVOHPRMSync/com/DllExports.h"

#include <atomic>

#include "CorvaneCommon/InterfaceGuard.h"
#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/ModuleInstance.h"
#include "CorvaneCommon/ProgramVersion.h"
#include "KIVOHPRMSync/com/CKIVOHPRMSyncModule.h"

namespace {

// What the library does when a process attaches it; every export runs it first, and only its
// first run does anything.
void Attach() {
    AttachModule(CKIVOHPRMSyncModule::OwnInstance());
}

// The first class-object request makes the language library the module's resource instance.
void UseLanguageLibraryOnFirstCall() {
    static std::atomic<bool> firstCall{true};
    if (!firstCall.exchange(false)) {
        return;
    }
    if (HMODULE language = LSSetting::LoadLanguageDll(u"KIVOHPRMSync32")) {
        TheModule.SetResourceInstance(language);
    }
}

// Computed once and kept; when the check throws, the next call runs it again.
bool HostVersionMatches() {
    static const bool matches = LSFileSystem::CheckVersionAgainstHost(GetModuleInstanceHandle());
    return matches;
}

}  // namespace

extern "C" {

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    Attach();
    LSDiag::Initialize(u"KIVO-HPRMSync", ProgramVersionText());
    try {
        UseLanguageLibraryOnFirstCall();
        if (!HostVersionMatches()) {
            if (object != nullptr) {
                *object = nullptr;
            }
            return E_INVALIDARG;
        }
    } catch (...) {
        HandleInterfaceException("DllGetClassObject", __FILE__, __LINE__, nullptr);
    }
    return TheModule.DllGetClassObject(clsid, iid, object);
}

HRESULT DllCanUnloadNow() {
    Attach();
    return TheModule.DllCanUnloadNow();
}

HRESULT DllRegisterServer() {
    Attach();
    return TheModule.DllRegisterServer();
}

HRESULT DllUnregisterServer() {
    Attach();
    return TheModule.DllUnregisterServer();
}

HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
    Attach();
    return TheModule.DllInstall(install, commandLine);
}
}
