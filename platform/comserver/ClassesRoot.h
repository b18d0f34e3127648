#pragma once
// The classes root (HKEY_CLASSES_ROOT) over the registry's two roots: registration writes to
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes, or per user to HKEY_CURRENT_USER\SOFTWARE\Classes;
// lookups see the user's classes before the machine's.

#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/registry/RegKeyHolder.h"

namespace platform {

// Whose classes a registration writes.
enum class RegistrationScope { Machine, User };

// Opens the classes key of `scope` into `key`, creating it when `create` is true. A Win32
// error number; ERROR_FILE_NOT_FOUND when it is missing and not created.
LSTATUS OpenClassesRoot(RegistrationScope scope, bool create, RegKeyHolder& key);

// The default value (text) of `subKey` of the classes root: the user's key, else the
// machine's; absent when neither holds a text there.
std::optional<std::u16string> ReadClassesText(std::u16string_view subKey);

}  // namespace platform
