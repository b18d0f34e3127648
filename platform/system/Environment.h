#pragma once
// Expansion of environment references in text, as the platform does it: "%NAME%" becomes the
// value of the environment variable NAME (matched exactly, else without regard to case for A
// to Z); a reference to an unknown name, an empty one ("%%") and an unmatched "%" stay as
// written.

#include <string>
#include <string_view>

#include "platform/WinTypes.h"

namespace platform {

std::u16string ExpandEnvironment(std::u16string_view text);

}  // namespace platform

// Writes the expansion of `source` with its NUL into `destination` when it fits in `size`
// characters, and returns the characters the expansion needs with its NUL; when it does not
// fit, nothing is written. Returns 0 with ERROR_INVALID_PARAMETER as the last error when
// `source` is null.
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);
