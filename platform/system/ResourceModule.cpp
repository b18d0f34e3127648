/*
 * Holds string tables keyed by numeric id and loaded from JSON resource files. Every loaded
 * library is kept in one mutex-guarded, process-wide list, so an HMODULE is a plain pointer into
 * it. LoadLibraryExW reads a file with ReadFile and appends it, GetModuleHandleW looks a library
 * up by the last component of its path, and FreeLibrary erases it, destroying the module and its
 * strings. The main module is a separate static object outside the list, so FreeLibrary refuses
 * it.
 */
#include "platform/system/ResourceModule.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"

namespace platform {

ResourceModule::ResourceModule(std::u16string path) : path_(std::move(path)) {}

void ResourceModule::SetString(UINT id, std::u16string text) {
    strings_[id] = std::move(text);
}

const std::u16string* ResourceModule::FindString(UINT id) const {
    const auto found = strings_.find(id);
    return found == strings_.end() ? nullptr : &found->second;
}

DWORD ResourceModule::BlockSize(UINT id) const {
    // Clearing the low 4 bits gives the block's first id: id 37 (0x25) belongs to the block 32 to
    // 47.
    const UINT first = id & ~0xFu;
    DWORD bytes = 0;
    bool present = false;
    for (UINT slot = first; slot < first + 16; ++slot) {
        const std::u16string* text = FindString(slot);
        present = present || text != nullptr;
        // Each slot adds a one-character length word plus its text, so absent ids still add 2
        // bytes once any id of the block exists; a single 5-character string gives 16*2 + 5*2 =
        // 42.
        bytes += static_cast<DWORD>((1 + (text == nullptr ? 0 : text->size())) * sizeof(char16_t));
    }
    return present ? bytes : 0;
}

std::unique_ptr<ResourceModule> ResourceModule::ReadFile(const std::u16string& path) {
    std::ifstream in(Utf16ToUtf8(path), std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::stringstream content;
    content << in.rdbuf();
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream source(content.str());
    // A parse error, a root that is not an object, or a "strings" member that is missing or not an
    // object rejects the whole file.
    if (!Json::parseFromStream(builder, source, &root, &errors) || !root.isObject() ||
        !root["strings"].isObject()) {
        return nullptr;
    }
    auto module = std::make_unique<ResourceModule>(path);
    const Json::Value& strings = root["strings"];
    for (const std::string& key : strings.getMemberNames()) {
        const Json::Value& text = strings[key];
        const bool digits =
            std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Keys must be 1 to 5 decimal digits, so stoul cannot throw and the id is at most 99999; a
        // single bad key or non-string value discards the whole module.
        if (key.empty() || key.size() > 5 || !digits || !text.isString()) {
            return nullptr;
        }
        module->SetString(static_cast<UINT>(std::stoul(key)), Utf8ToUtf16(text.asString()));
    }
    return module;
}

}  // namespace platform

namespace {

struct LoadedLibraries {
    std::mutex lock;
    std::vector<std::unique_ptr<platform::ResourceModule>> modules;
};

LoadedLibraries& Libraries() {
    static LoadedLibraries libraries;
    return libraries;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR name) {
    static platform::ResourceModule mainModule;
    if (name == nullptr) {
        return &mainModule;
    }
    LoadedLibraries& libraries = Libraries();
    std::lock_guard guard(libraries.lock);
    for (const auto& module : libraries.modules) {
        const std::u16string& path = module->Path();
        const auto slash = path.find_last_of(u'/');
        // Only the file name after the last '/' is compared, with letter case, and the library
        // loaded first under that name is returned.
        if (path.substr(slash == std::u16string::npos ? 0 : slash + 1) == name) {
            return module.get();
        }
    }
    return nullptr;
}

HMODULE LoadLibraryExW(LPCWSTR path, void* /*reserved*/, DWORD flags) {
    if (path == nullptr ||
        (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto module = platform::ResourceModule::ReadFile(path);
    if (module == nullptr) {
        // A missing file and a malformed one both report ERROR_FILE_NOT_FOUND.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    LoadedLibraries& libraries = Libraries();
    std::lock_guard guard(libraries.lock);
    libraries.modules.push_back(std::move(module));
    return libraries.modules.back().get();
}

BOOL FreeLibrary(HMODULE module) {
    LoadedLibraries& libraries = Libraries();
    std::lock_guard guard(libraries.lock);
    const auto found = std::find_if(libraries.modules.begin(), libraries.modules.end(),
                                    [module](const auto& held) { return held.get() == module; });
    if (found == libraries.modules.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    libraries.modules.erase(found);
    return TRUE;
}

int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int bufferMax) {
    if (module == nullptr || buffer == nullptr || bufferMax <= 0) {
        return 0;
    }
    const std::u16string* text = module->FindString(id);
    const std::size_t count =
        text == nullptr ? 0 : std::min(text->size(), static_cast<std::size_t>(bufferMax - 1));
    if (count > 0) {
        std::copy_n(text->data(), count, buffer);
    }
    buffer[count] = 0;
    return static_cast<int>(count);
}
