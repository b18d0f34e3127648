/*
 * Builds the texts of user settings and resource library files, and reads, dates and lists files
 * through POSIX calls and std::filesystem. The functions share no state; ScopedUmask alone changes
 * the process, and only until it is destroyed.
 */
#include "tests/support/FileFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

std::string UserSettings(std::initializer_list<std::string_view> values) {
    // An empty `values` still gives the header and the key line.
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
            // Only quotes and backslashes get a backslash before them; a value a"b is written as
            // a\"b, and every other character, newline included, is copied as it is.
            if (c == '"' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
        text += '"';
        // The separator is empty before the first entry, so {(1,"x"),(2,"y")} gives {"strings":
        // {"1": "x", "2": "y"}}.
        separator = ", ";
    }
    return text + "}}";
}

mode_t PermissionsOf(const std::string& path) {
    struct stat status {};
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type; a
    // failing lstat gives 0.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// umask answers the mask it replaces, which the destructor puts back.
ScopedUmask::ScopedUmask(mode_t mask) : before_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() {
    ::umask(before_);
}

void SetLastWriteTime(const std::string& path, std::int64_t unixSeconds) {
    // Access and modification get the same time; flags 0 follows a link.
    const timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot date " + path);
    }
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    // The error-code form makes a missing folder end the loop with no names instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> FilesBelow(const std::string& folder,
                                              const std::function<bool(const std::string&)>& skip) {
    std::map<std::string, std::string> files;
    // This iterator takes no error code, so a missing folder throws.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !(skip && skip(name))) {
            // Folder "/t" and file "/t/a/b.txt" give the key "a/b.txt".
            files[std::filesystem::relative(entry.path(), folder).string()] =
                FileBytes(entry.path().string());
        }
    }
    return files;
}

}  // namespace testsupport
