/*
 * Builds a value from text as UTF-16 little-endian bytes ending in a two-byte NUL; "ab" becomes
 * the six bytes 61 00 62 00 00 00.
 */
#include "platform/registry/RegistryValue.h"

namespace platform {

RegistryValue RegistryValue::FromText(DWORD type, std::u16string_view text) {
    RegistryValue value{type, {}};
    value.data.reserve((text.size() + 1) * 2);
    for (const char16_t unit : text) {
        value.data.push_back(static_cast<BYTE>(unit & 0xFF));
        value.data.push_back(static_cast<BYTE>(unit >> 8));
    }
    value.data.insert(value.data.end(), {0, 0});
    return value;
}

}  // namespace platform
