#include "tests/support/TempRegistry.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempRegistry::TempRegistry() {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "registry-XXXXXX";
    std::string pattern = base.string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    folder_ = pattern;
    userFile_ = folder_ + "/user/kivo/registry-hkcu.reg";
    machineFile_ = folder_ + "/machine/registry-hklm.reg";
    ::setenv("LS_REGISTRY_HKCU", userFile_.c_str(), 1);
    ::setenv("LS_REGISTRY_HKLM", machineFile_.c_str(), 1);
}

TempRegistry::~TempRegistry() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void TempRegistry::WriteFile(const std::string& path, std::string_view content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string temporary = path + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
    std::filesystem::rename(temporary, path);
}

std::string TempRegistry::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace testsupport
