/*
 * Points both registry roots, through environment variables, at files inside a fresh temporary
 * folder, and gives static helpers that replace, delete or read such files, calling
 * RegistryStore::TakeInFileChanges after each change.
 */
#include "tests/support/TempRegistry.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/RegistryStore.h"

namespace testsupport {

// Relies on folder_ being declared before the two paths, so Folder() already holds the created
// folder when they are built.
TempRegistry::TempRegistry()
    : userFile_(Folder() + "/user/kivo/registry-hkcu.reg"),
      machineFile_(Folder() + "/machine/registry-hklm.reg") {
    ::setenv("LS_REGISTRY_HKCU", userFile_.c_str(), 1);
    ::setenv("LS_REGISTRY_HKLM", machineFile_.c_str(), 1);
}

void TempRegistry::WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    std::filesystem::rename(temporary, path);
    platform::RegistryStore::TakeInFileChanges();
}

void TempRegistry::RemoveFile(const std::string& path) {
    std::filesystem::remove(path);
    platform::RegistryStore::TakeInFileChanges();
}

std::string TempRegistry::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
