#include "tests/support/FileFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace testsupport {

std::string UserSettings(std::initializer_list<std::string_view> values) {
    std::string text =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n";
    for (std::string_view value : values) {
        text.append(value).append("\n");
    }
    return text;
}

std::string ResourceLibrary(std::initializer_list<std::pair<unsigned, std::string_view>> strings) {
    std::string text = "{\"strings\": {";
    const char* separator = "";
    for (const auto& [id, value] : strings) {
        text.append(separator).append("\"").append(std::to_string(id)).append("\": \"");
        for (char c : value) {
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
        separator = ", ";
    }
    return text + "}}";
}

void SetLastWriteTime(const std::string& path, std::int64_t unixSeconds) {
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot date " + path);
    }
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

}  // namespace testsupport
