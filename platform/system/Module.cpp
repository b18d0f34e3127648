/*
 * Finds the file path of the executable, or of the shared object that holds an address, through
 * the dynamic linker and /proc/self/exe. GetModuleFileNameW answers from these paths for the main
 * module and from the stored path for resource modules.
 */
#include "platform/system/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

namespace platform {

std::u16string ModulePathOfAddress(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // With RTLD_DL_LINKMAP, dladdr1 also returns the link map entry, whose l_name is the object's
    // path as the loader knows it.
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return {};
    }
    // The main executable has no name in its link map.
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        return ExecutablePath();
    }
    char resolved[PATH_MAX];
    // realpath resolves symlinks and relative parts; when it fails, the loader's name is used as
    // it is.
    const char* path = realpath(map->l_name, resolved) != nullptr ? resolved : map->l_name;
    return Utf8ToUtf16(path);
}

std::u16string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no NUL, so the returned length bounds the string.
    return length <= 0 ? std::u16string() : Utf8ToUtf16(std::string_view(path, length));
}

}  // namespace platform

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module == nullptr) {
        module = GetModuleHandleW(nullptr);
    }
    const std::u16string path =
        module == GetModuleHandleW(nullptr) ? platform::ExecutablePath() : module->Path();
    if (path.empty() || buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (path.size() >= size) {
        // Example: a 10-character path with size 8 copies 7 characters and a NUL and returns 8.
        std::copy_n(path.data(), size - 1, buffer);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}
