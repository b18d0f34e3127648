#pragma once
// A registry of the test's own: both roots in a fresh temporary folder, named through
// LS_REGISTRY_HKCU and LS_REGISTRY_HKLM. Make it before the process's first registry call,
// since the registry takes the locations once per process. The folder is removed at the end.

#include <string>
#include <string_view>

#include "tests/support/TempDirectory.h"

namespace testsupport {

class TempRegistry {
public:
    TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& Folder() const { return folder_.Path(); }
    // The files of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, in subfolders not yet made.
    const std::string& UserFile() const { return userFile_; }
    const std::string& MachineFile() const { return machineFile_; }

    // Replaces a file whole, as an administrator's tool would (a new file renamed into place),
    // making its folder when missing; the registry takes the change in at once.
    static void WriteFile(const std::string& path, std::string_view content);
    // Deletes a file, as an administrator would; the registry takes the change in at once.
    static void RemoveFile(const std::string& path);
    // The file's bytes; empty when it does not exist.
    static std::string ReadFile(const std::string& path);

private:
    TempDirectory folder_;
    std::string userFile_;
    std::string machineFile_;
};

}  // namespace testsupport
