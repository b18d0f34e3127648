#pragma once
// The library's five exports, the only symbols it exports (KIVOHPRMSync.map).

#include "platform/WinTypes.h"
#include "platform/com/Guid.h"

extern "C" {

// Starts logging, then, on the first call, makes the language library the module's resource
// instance; refuses every class (E_INVALIDARG) when the library's version differs from the
// host's. Otherwise the class factory of `clsid` asked for `iid`.
HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK when no object or lock of the module is alive, else S_FALSE.
HRESULT DllCanUnloadNow();
// Registers the classes and the type library for the machine.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
// Registers (install) or unregisters, for the current user when `commandLine` is "user" (in
// any case); a failing install removes what it wrote.
HRESULT DllInstall(BOOL install, LPCWSTR commandLine);
}
