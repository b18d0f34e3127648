#pragma once
// Files that carry a version record, as a binary of the given version does: for fake host
// libraries and modules in tests and tools.

#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

namespace testsupport {

// The bytes of a version record of major.minor.build.revision.
std::string VersionRecordBytes(WORD major, WORD minor, WORD build, WORD revision);
// Writes `offset` filler bytes, the record and a few trailing bytes to `path`.
void WriteVersionRecordFile(const std::string& path, WORD major, WORD minor, WORD build,
                            WORD revision, std::size_t offset = 0);

}  // namespace testsupport
