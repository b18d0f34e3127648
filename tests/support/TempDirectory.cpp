/*
 * Makes a unique folder under the system temporary path with mkdtemp, builds plain and UTF-16
 * paths and written files inside it, and deletes the whole tree in the destructor.
 */
#include "tests/support/TempDirectory.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/text/CodePage.h"

namespace testsupport {

TempDirectory::TempDirectory() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/ls-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated buffer
    // rather than the pattern string's own data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = buffer.data();
}

TempDirectory::~TempDirectory() {
    // Removal errors go into `ignored` instead of being thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::u16string TempDirectory::WidePath() const {
    return platform::Utf8ToUtf16(path_);
}

std::string TempDirectory::File(const std::string& name) const {
    return path_ + "/" + name;
}

std::u16string TempDirectory::WideFile(const std::string& name) const {
    return platform::Utf8ToUtf16(File(name));
}

std::string TempDirectory::Write(const std::string& name, const std::string& content) const {
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace testsupport
