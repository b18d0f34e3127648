/*
 * Reaches the classes keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. ReadClassesText tries
 * the user's root first, then the machine's, and takes the first REG_SZ default value it finds.
 * OpenClassesRoot opens the key of a scope, or creates it, with full access.
 */
#include "platform/comserver/ClassesRoot.h"

#include <vector>

namespace platform {
namespace {

constexpr char16_t kClasses[] = u"SOFTWARE\\Classes";

std::optional<std::u16string> ReadDefaultText(HKEY root, std::u16string_view subKey) {
    const std::u16string path = std::u16string(kClasses) + u"\\" + std::u16string(subKey);
    RegKeyHolder key;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    key.Reset(opened);
    DWORD type = REG_NONE;
    DWORD size = 0;
    // This first query asks only for the type and the byte size; a value of any type other than
    // REG_SZ counts as absent.
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return std::nullopt;
    }
    // The buffer is one char16_t longer than the bytes need and starts all zero, so the text ends
    // in a NUL even when the stored value lacks one; a 10-byte value gives 6 elements.
    std::vector<char16_t> text(size / sizeof(char16_t) + 1, 0);
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()),
                         &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The copy stops at the first NUL, so any text after an embedded NUL is dropped.
    return std::u16string(text.data());
}

}  // namespace

LSTATUS OpenClassesRoot(RegistrationScope scope, bool create, RegKeyHolder& key) {
    const HKEY root = scope == RegistrationScope::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    HKEY opened = nullptr;
    const LSTATUS status =
        create ? RegCreateKeyExW(root, kClasses, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &opened, nullptr)
               : RegOpenKeyExW(root, kClasses, 0, KEY_ALL_ACCESS, &opened);
    key.Reset(opened);
    return status;
}

std::optional<std::u16string> ReadClassesText(std::u16string_view subKey) {
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto text = ReadDefaultText(root, subKey)) {
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace platform
