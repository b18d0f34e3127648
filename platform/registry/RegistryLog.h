#pragma once
// Where the registry reports what it cannot do (a malformed or unreadable root file, a failed
// write): standard error, unless the program installs its own handler.

#include <string_view>

namespace platform {

using RegistryLogHandler = void (*)(std::string_view message);

// Replaces the handler; null restores standard error. Returns the previous handler.
RegistryLogHandler SetRegistryLogHandler(RegistryLogHandler handler);
void LogRegistryError(std::string_view message);

}  // namespace platform
