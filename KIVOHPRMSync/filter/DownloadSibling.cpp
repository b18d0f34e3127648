#include "KIVOHPRMSync/filter/DownloadSibling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogMacros.h"
#include "platform/system/FindFile.h"
#include "platform/system/PosixFile.h"

namespace {

// At most this much of the target's name goes into the sibling's, so that the sibling's name
// stays within the file system's limit (with the GUID and the extension).
constexpr size_t kNameUnits = 64;

// The folder of `path` ("." for a bare name) and the start of the sibling's name: the
// target's name (shortened, never inside a surrogate pair) and ".".
void SplitTarget(const CStdStr& path, CStdStr& folder, CStdStr& prefix) {
    const auto slash = path.rfind(u'/');
    folder = slash == CStdStr::npos ? CStdStr(u".") : CStdStr(path.substr(0, slash + 1));
    prefix = slash == CStdStr::npos ? path : CStdStr(path.substr(slash + 1));
    if (prefix.size() > kNameUnits) {
        const bool splitsPair = prefix[kNameUnits - 1] >= 0xD800 && prefix[kNameUnits - 1] < 0xDC00;
        prefix.resize(splitsPair ? kNameUnits - 1 : kNameUnits);
    }
    prefix += u".";
}

// An error line for `what` of `path` and the HRESULT of errno, thrown bare.
[[noreturn]] void ThrowFileError(const char* what, const CStdStr& path) {
    const int error = errno;
    LS_LOG_ERROR << what << " " << path << " failed, errno " << error;
    throw HRESULT_FROM_WIN32(platform::Win32ErrorFromErrno(error));
}

std::string Native(const CStdStr& path) {
    std::string native;
    if (!platform::NativePath(path, native)) {
        errno = EINVAL;
        ThrowFileError("Naming", path);
    }
    return native;
}

}  // namespace

DownloadSibling::DownloadSibling(const CStdStr& target) : target_(target) {
    CStdStr folder;
    CStdStr prefix;
    SplitTarget(target, folder, prefix);
    path_ = LSFileSystem::GetTempFilePathWithExt(prefix, u".partial", folder);
}

DownloadSibling::~DownloadSibling() {
    if (!placed_) {
        DeleteFileW(path_.c_str());
    }
}

void DownloadSibling::PutInPlace() {
    const std::string sibling = Native(path_);
    const std::string target = Native(target_);
    const platform::PosixFile file = platform::PosixFile::Open(path_, O_RDONLY);
    if (!file.IsOpen() || ::fsync(file.Descriptor()) != 0) {
        ThrowFileError("Writing to disk", path_);
    }
    struct stat replaced {};
    if (::lstat(target.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
        ::fchmod(file.Descriptor(), replaced.st_mode & 0777) != 0) {
        ThrowFileError("Setting the permissions of", path_);
    }
    if (std::rename(sibling.c_str(), target.c_str()) != 0) {
        ThrowFileError("Renaming the download over", target_);
    }
    placed_ = true;
}
