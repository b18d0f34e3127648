#include "tests/support/VersionRecordFile.h"

#include <fstream>

#include "platform/system/VersionInfo.h"

namespace testsupport {

std::string VersionRecordBytes(WORD major, WORD minor, WORD build, WORD revision) {
    const platform::VersionRecord record =
        platform::MakeVersionRecord(major, minor, build, revision);
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

void WriteVersionRecordFile(const std::string& path, WORD major, WORD minor, WORD build,
                            WORD revision, std::size_t offset) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(offset, 'x') << VersionRecordBytes(major, minor, build, revision)
        << "trailing";
}

}  // namespace testsupport
