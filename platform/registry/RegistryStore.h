#pragma once
// The process-wide registry behind the functions of Registry.h: the two roots, the open key
// handles, and one mutex that serialises every call.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryRoot.h"
#include "platform/registry/RegistryWatch.h"

// An open key: its root, its record (which tells whether it was deleted), its path from the
// root and the rights it was opened with.
struct HKEY__ {
    platform::RegistryRoot* root = nullptr;
    std::shared_ptr<platform::RegistryKeyState> state;
    std::vector<std::u16string> path;
    REGSAM sam = 0;
};

namespace platform {

class RegistryStore {
public:
    // The one store, made on first use from the file locations of the environment; it ends
    // with the other statics (its watch's thread stopped and joined).
    static RegistryStore& Instance();
    // The file locations, as the environment gives them now.
    static std::string UserFilePath();
    static std::string MachineFilePath();
    // Takes in the changes to the files that the store's watch has been told of, as it does by
    // itself within moments, when the store exists: for a caller that has just changed a file
    // itself and queries it next.
    static void TakeInFileChanges();

    // With true, each query checks its file for changes (a stat), as without a watch.
    void CheckFilesAtEveryQuery(bool everyQuery);

    LONG Open(HKEY parent, LPCWSTR subKey, REGSAM sam, HKEY* result);
    LONG Create(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM sam, HKEY* result,
                DWORD* disposition);
    LONG Close(HKEY key);
    LONG QueryValue(HKEY key, LPCWSTR name, DWORD* type, BYTE* data, DWORD* dataSize);
    LONG SetValue(HKEY key, LPCWSTR name, RegistryValue value);
    LONG DeleteValue(HKEY key, LPCWSTR name);
    // Deletes `subKey` below `key` (`key` itself when empty); with `withSubkeys`, also a key
    // that has subkeys, and with an empty `subKey` only the content of `key`.
    LONG DeleteKey(HKEY key, LPCWSTR subKey, bool withSubkeys);
    LONG EnumKey(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength);
    LONG EnumValue(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* type, BYTE* data,
                   DWORD* dataSize);

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

private:
    using KeyChange = std::function<LONG(RegistryKey& key, bool& changed)>;

    RegistryStore();

    // Under the mutex, calls `body` with the open key behind `key` and that key as the file
    // holds it now, and returns its answer; `rights` lists the rights of which the handle needs
    // one (none when 0).
    template <typename Body>
    LONG WithKey(HKEY key, REGSAM rights, const Body& body);
    // Applies `change` to the key at `path` in the root of `handle`, and writes the root.
    LONG Write(const HKEY__& handle, const std::vector<std::u16string>& path,
               const KeyChange& change);
    // Creates the keys of `parts` below the key of `handle`; `created` tells whether one was new.
    LONG CreatePath(const HKEY__& handle, const std::vector<std::u16string>& parts, bool& created);
    HKEY NewHandle(const HKEY__& parent, const std::vector<std::u16string>& subPath,
                   RegistryKey& key, REGSAM sam);

    std::mutex mutex_;
    RegistryWatch watch_;
    RegistryRoot user_;
    RegistryRoot machine_;
    HKEY__ userRoot_;
    HKEY__ machineRoot_;
    std::unordered_map<HKEY__*, std::unique_ptr<HKEY__>> handles_;
};

}  // namespace platform
