#pragma once
// File names of modules: the process's executable and the shared objects that hold code.

#include <string>

#include "platform/WinTypes.h"
#include "platform/system/ResourceModule.h"

namespace platform {

// Full path of the executable or shared object that holds `address`; empty when unknown.
std::u16string ModulePathOfAddress(const void* address);
// Full path of the process's executable.
std::u16string ExecutablePath();

}  // namespace platform

// Copies the module's full path (the executable's for the main module) into `buffer`, cut to
// size - 1 characters and a NUL; returns the characters copied (size when cut, with the
// last error ERROR_INSUFFICIENT_BUFFER), 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
