#pragma once
// A registry value: its type and its bytes, exactly as written.

#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;

    // A value of `type` holding `text` as UTF-16LE with a terminating NUL.
    static RegistryValue FromText(DWORD type, std::u16string_view text);

    bool operator==(const RegistryValue&) const = default;
};

}  // namespace platform
