#pragma once
// Modules that hold string resources. A module is the program's own compiled-in table or a
// resource library: a UTF-8 JSON data file {"strings": {"<id>": "<text>", ...}} that is read
// as data, never run. Strings are grouped in blocks of 16 ids, as string tables are.

#include <map>
#include <memory>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

class ResourceModule {
public:
    explicit ResourceModule(std::u16string path = {});

    const std::u16string& Path() const { return path_; }
    void SetString(UINT id, std::u16string text);
    // The text of `id`; null when the id is absent.
    const std::u16string* FindString(UINT id) const;
    // Size in bytes of the block that holds `id` (a length word and the text of each of its
    // 16 ids), or 0 when no id of the block is present.
    DWORD BlockSize(UINT id) const;

    // Reads a resource library file; null when it is missing or malformed.
    static std::unique_ptr<ResourceModule> ReadFile(const std::u16string& path);

private:
    std::u16string path_;
    std::map<UINT, std::u16string> strings_;
};

}  // namespace platform

using HMODULE = platform::ResourceModule*;
using HINSTANCE = platform::ResourceModule*;

constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;

// With a null name, the module of the process's main executable (an empty table that tests
// may fill); otherwise a loaded library of that file name, or null.
HMODULE GetModuleHandleW(LPCWSTR name);
// Loads a resource library as data (the only form supported); null on failure, with the
// thread's last error set. Libraries stay loaded until FreeLibrary.
HMODULE LoadLibraryExW(LPCWSTR path, void* reserved, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Copies string `id` of `module` into `buffer` (at most bufferMax - 1 characters and a NUL);
// returns the count copied, 0 when the string is absent or empty.
int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int bufferMax);
