#pragma once
// Files that carry a version record, as a binary of the given version does: for fake host
// libraries and modules in tests and tools.

#include <cstddef>
#include <optional>
#include <string>

#include "CorvaneCommon/FileVersion.h"
#include "platform/WinTypes.h"
#include "tests/support/TempDirectory.h"

namespace testsupport {

// The bytes of a version record of major.minor.build.revision.
std::string VersionRecordBytes(WORD major, WORD minor, WORD build, WORD revision);
// Writes `offset` filler bytes, the record and a few trailing bytes to `path`.
void WriteVersionRecordFile(const std::string& path, WORD major, WORD minor, WORD build,
                            WORD revision, std::size_t offset = 0);

// The version that every binary of the project carries (the test program's too).
FileVersion ProjectVersion();

// A system folder of the test's own for the host library "KIVO32.dll", named through
// $LS_SYSTEM_DIR while the object lives (the earlier value comes back at its end). Where a
// process keeps the result of its version check, write the library before the first check.
class HostSystemFolder {
public:
    HostSystemFolder();
    ~HostSystemFolder();
    HostSystemFolder(const HostSystemFolder&) = delete;
    HostSystemFolder& operator=(const HostSystemFolder&) = delete;

    const TempDirectory& Folder() const { return folder_; }
    // Writes "KIVO32.dll" of that version, its record after 1000 filler bytes.
    void WriteHost(const FileVersion& version) const;
    // The host library of the project's own version.
    void WriteProjectHost() const { WriteHost(ProjectVersion()); }

private:
    TempDirectory folder_;
    std::optional<std::string> previous_;
};

}  // namespace testsupport
