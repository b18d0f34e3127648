/*
 * Implements the Win32 registry entry points as thin checks over the process-wide RegistryStore.
 * Each function rejects bad pointer combinations with ERROR_INVALID_PARAMETER, fills the output
 * fields it can fill itself, and hands the rest to the store. Arguments the store has no use for
 * (options, reserved, security, lastWriteTime) are accepted and ignored.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryStore.h"

using platform::RegistryStore;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM sam, PHKEY result) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    return RegistryStore::Instance().Open(key, subKey, sam, result);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/,
                        DWORD options, REGSAM sam, const SECURITY_ATTRIBUTES* /*security*/,
                        PHKEY result, LPDWORD disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = nullptr;
    return RegistryStore::Instance().Create(key, subKey, options, sam, result, disposition);
}

LSTATUS RegCloseKey(HKEY key) {
    return RegistryStore::Instance().Close(key);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
    // reserved must be null. Data without a size is rejected, but type and dataSize without data
    // are allowed, as a size query.
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return RegistryStore::Instance().QueryValue(key, valueName, type, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                       const BYTE* data, DWORD dataSize) {
    // A null pointer with zero size stores a value with no bytes.
    if (data == nullptr && dataSize != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    platform::RegistryValue value{type, {}};
    if (data != nullptr) {
        // The bytes are copied exactly as given; no NUL is added.
        value.data.assign(data, data + dataSize);
    }
    return RegistryStore::Instance().SetValue(key, valueName, std::move(value));
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return RegistryStore::Instance().DeleteValue(key, valueName);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    // A null path is rejected here, while RegDeleteTreeW passes it on to clear the key's contents
    // but keep the key.
    if (subKey == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    return RegistryStore::Instance().DeleteKey(key, subKey, false);
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    return RegistryStore::Instance().DeleteKey(key, subKey, true);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                      LPWSTR keyClass, LPDWORD classLength, void* /*lastWriteTime*/) {
    if (name == nullptr || nameLength == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // The class buffer gets an empty string only when it has room for one.
    if (keyClass != nullptr && classLength != nullptr && *classLength > 0) {
        keyClass[0] = 0;
    }
    if (classLength != nullptr) {
        *classLength = 0;
    }
    return RegistryStore::Instance().EnumKey(key, index, name, nameLength);
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD /*reserved*/,
                      LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (name == nullptr || nameLength == nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return RegistryStore::Instance().EnumValue(key, index, name, nameLength, type, data, dataSize);
}
