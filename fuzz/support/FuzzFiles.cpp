/*
 * Keeps a private scratch folder for the fuzz targets and points the registry at two files inside
 * it. The folder is made once, on first use, under /dev/shm when that exists and otherwise in the
 * system temp directory. An exit handler removes it. UseFuzzRegistry sets LS_REGISTRY_HKCU and
 * LS_REGISTRY_HKLM to the two file paths and silences the registry log. The targets call it first,
 * from their initializer. WriteUserRegistryFile swaps in new user-file content, then has the store
 * take in the change.
 */
#include "fuzz/support/FuzzFiles.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/registry/RegistryLog.h"
#include "platform/registry/RegistryStore.h"

namespace fuzzsupport {

namespace {

std::string MakeFolder() {
    std::error_code error;
    const std::string base = std::filesystem::is_directory("/dev/shm", error)
                                 ? std::string("/dev/shm")
                                 : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/ls-fuzz-XXXXXX";
    // mkdtemp rewrites the trailing six X in place, so the pattern is copied into a writable
    // NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // No target can run without the folder, so a failure aborts.
    if (::mkdtemp(buffer.data()) == nullptr) {
        std::perror(("cannot make a folder in " + base).c_str());
        std::abort();
    }
    return buffer.data();
}

void RemoveFolder() {
    std::error_code ignored;
    // Errors land in `ignored` rather than throwing while the process exits.
    std::filesystem::remove_all(FuzzFolder(), ignored);
}

}  // namespace

const std::string& FuzzFolder() {
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    static const std::string* const folder = [] {
        const auto* made = new std::string(MakeFolder());
        std::atexit(RemoveFolder);
        return made;
    }();
    return *folder;
}

std::string FuzzFile(const std::string& name) {
    return FuzzFolder() + "/" + name;
}

void ReplaceFile(const std::string& path, std::string_view content) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    // A short name of its own, so that any name a file can have can be replaced.
    const std::filesystem::path temporary = folder / ".replacing";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    // Renaming within one folder replaces the file in one step, so a reader sees the old content
    // or the new, never a partial write.
    std::filesystem::rename(temporary, path);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty string: the stream fails and the iterators compare equal at
    // once.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const FuzzRegistryFiles& UseFuzzRegistry() {
    static const FuzzRegistryFiles files = [] {
        FuzzRegistryFiles made{FuzzFile("registry/registry-hkcu.reg"),
                               FuzzFile("registry/registry-hklm.reg")};
        ::setenv("LS_REGISTRY_HKCU", made.user.c_str(), 1);
        ::setenv("LS_REGISTRY_HKLM", made.machine.c_str(), 1);
        platform::SetRegistryLogHandler([](std::string_view) {});
        return made;
    }();
    return files;
}

void WriteUserRegistryFile(std::string_view content) {
    ReplaceFile(UseFuzzRegistry().user, content);
    platform::RegistryStore::TakeInFileChanges();
}

}  // namespace fuzzsupport
