/*
 * Builds files that carry a version record and gives a test its own system folder for the host
 * library. VersionRecordBytes copies the raw bytes of a record from platform::MakeVersionRecord,
 * and WriteVersionRecordFile places those bytes between filler and trailing text. ProjectVersion
 * unpacks OwnVersionRecord into four 16-bit parts. HostSystemFolder points SystemDirectoryVariable
 * at its temporary folder while it lives and restores the earlier value afterwards.
 */
#include "tests/support/VersionRecordFile.h"

#include <stdlib.h>

#include <fstream>

#include "CorvaneCommon/OwnVersion.h"
#include "platform/system/SystemFolders.h"
#include "platform/system/VersionInfo.h"

namespace testsupport {

std::string VersionRecordBytes(WORD major, WORD minor, WORD build, WORD revision) {
    const platform::VersionRecord record =
        platform::MakeVersionRecord(major, minor, build, revision);
    // The string is exactly sizeof record bytes of the record's in-memory layout, with no encoding
    // step.
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

void WriteVersionRecordFile(const std::string& path, WORD major, WORD minor, WORD build,
                            WORD revision, std::size_t offset) {
    std::ofstream out(path, std::ios::binary);
    // With offset 1000, the file holds 1000 'x' bytes, then the record, then the eight bytes
    // "trailing".
    out << std::string(offset, 'x') << VersionRecordBytes(major, minor, build, revision)
        << "trailing";
}

FileVersion ProjectVersion() {
    const VS_FIXEDFILEINFO& info = OwnVersionRecord.info;
    // Each DWORD packs two parts, high half first: dwFileVersionMS 0x00020005 gives major 2 and
    // minor 5.
    return {static_cast<WORD>(info.dwFileVersionMS >> 16), static_cast<WORD>(info.dwFileVersionMS),
            static_cast<WORD>(info.dwFileVersionLS >> 16), static_cast<WORD>(info.dwFileVersionLS)};
}

HostSystemFolder::HostSystemFolder() {
    // previous_ stays empty when the variable was unset, and the destructor then unsets it instead
    // of restoring it.
    if (const char* value = ::getenv(SystemDirectoryVariable)) {
        previous_ = value;
    }
    ::setenv(SystemDirectoryVariable, folder_.Path().c_str(), 1);
}

HostSystemFolder::~HostSystemFolder() {
    if (previous_) {
        ::setenv(SystemDirectoryVariable, previous_->c_str(), 1);
    } else {
        ::unsetenv(SystemDirectoryVariable);
    }
}

void HostSystemFolder::WriteHost(const FileVersion& version) const {
    WriteVersionRecordFile(folder_.File("KIVO32.dll"), version.major, version.minor, version.build,
                           version.revision, 1000);
}

}  // namespace testsupport
