#pragma once
// The registry: keys that hold named, typed values under two roots, HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE. Each root is one file in the registry editor's export format
// (RegistryFileParser.h), found through an environment variable or a default location:
//
//   HKEY_CURRENT_USER   LS_REGISTRY_HKCU, else <config>/kivo/registry-hkcu.reg, where <config>
//                       is $XDG_CONFIG_HOME or ~/.config
//   HKEY_LOCAL_MACHINE  LS_REGISTRY_HKLM, else /etc/kivo/registry-hklm.reg
//
// The locations are taken once per process, at the first call. A root is read again when its
// file changed: a watch on the file's folder (RegistryWatch.h) tells the store of a change
// within moments, so that a call makes no system call while the files stay as they are; on a
// file system whose changes the watch cannot see, a change is seen within a second. A change
// made through these functions is seen at once. Every change rewrites the file whole, under a
// lock, through a temporary file renamed into place, in the file's own encoding. A missing file is
// an empty root; a malformed one is logged, reads as empty and is never overwritten (writes answer
// ERROR_REGISTRY_CORRUPT). Key and value names compare without regard to case (each character
// folded as Unicode folds it) and keep the case they were written with. The functions return Win32
// error numbers and are safe to call from any thread.

#include <cstdint>

#include "platform/WinTypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPBYTE = BYTE*;

// The predefined roots; they need not be opened and closing them does nothing.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Access rights of a key handle. Reading values needs KEY_QUERY_VALUE, listing subkeys
// KEY_ENUMERATE_SUB_KEYS, setting or deleting values KEY_SET_VALUE, creating a subkey
// KEY_CREATE_SUB_KEY, deleting a subkey any of KEY_SET_VALUE, KEY_CREATE_SUB_KEY or the
// delete right (0x10000). A missing right answers ERROR_ACCESS_DENIED.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x00020019;
constexpr REGSAM KEY_WRITE = 0x00020006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Key creation options and dispositions. Volatile keys are not supported.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Accepted for the signature of RegCreateKeyExW; keys carry no security descriptor.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Subkey paths are names joined by backslashes ("SOFTWARE\\Corvane"); a trailing backslash is
// ignored, an empty name inside the path answers ERROR_BAD_PATHNAME. A null or empty path
// names `key` itself. Errors common to all functions: ERROR_INVALID_HANDLE for a handle that
// is not open, ERROR_KEY_DELETED for a handle whose key has been deleted (by this or another
// process), ERROR_ACCESS_DENIED for a missing right or a file that cannot be written.

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. `*result` is null on
// failure. With an empty path on a predefined root, `*result` is that root.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// Opens a key, creating it and its missing parents. `disposition` (optional) receives
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Names with a line break or invalid UTF-16,
// and a key more than 512 levels below its root, answer ERROR_INVALID_PARAMETER.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM sam, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegCloseKey(HKEY key);

// Reads a value (a null or empty name is the key's default value). `type` and `data` are
// optional. With `data` null, `*dataSize` receives the size needed; with `data` given and
// `*dataSize` too small, the answer is ERROR_MORE_DATA with the size needed in `*dataSize`.
// A REG_SZ value's size counts its terminating NUL as it was written. ERROR_FILE_NOT_FOUND
// when the value does not exist.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize);
// Writes a value; the bytes are stored as given (a REG_SZ should include its NUL).
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
// ERROR_FILE_NOT_FOUND when the value does not exist.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some); an empty path
// deletes `key` itself. The roots cannot be deleted.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with all its subkeys; with a null path, deletes the values and subkeys of
// `key` but keeps `key`.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// The `index`th subkey name (in name order); `*nameLength` holds the buffer's room in
// characters and receives the name's length without its NUL. ERROR_MORE_DATA when the name
// does not fit, ERROR_NO_MORE_ITEMS past the last subkey. Keys have no class and no recorded
// write time: `*classLength` receives 0 and `lastWriteTime` is left unchanged.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, void* lastWriteTime);
// The `index`th value (in name order): its name as for RegEnumKeyExW, its type and data as for
// RegQueryValueExW.
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPDWORD type, LPBYTE data, LPDWORD dataSize);
