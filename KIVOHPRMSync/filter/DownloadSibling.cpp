#include "KIVOHPRMSync/filter/DownloadSibling.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "CorvaneCommon/GuidToString.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/LogWriters.h"
#include "platform/com/Guid.h"
#include "platform/system/FindFile.h"

namespace {

// At most this much of the target's name goes into the sibling's, so that the sibling's name
// stays within the file system's limit (with the GUID and the extension).
constexpr size_t kNameUnits = 64;
// New names tried before the sibling cannot be made.
constexpr int kNameTries = 100;

// The folder of `path` with its "/" ("./" for a bare name) and the start of the sibling's
// name: the target's name (shortened, never inside a surrogate pair) and ".".
void SplitTarget(const CStdStr& path, CStdStr& folder, CStdStr& prefix) {
    const auto slash = path.rfind(u'/');
    folder = slash == CStdStr::npos ? CStdStr(u"./") : CStdStr(path.substr(0, slash + 1));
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

// The last segment of `path`.
CStdStr LeafOf(const CStdStr& path) {
    const auto slash = path.rfind(u'/');
    return slash == CStdStr::npos ? path : CStdStr(path.substr(slash + 1));
}

}  // namespace

DownloadSibling::DownloadSibling(const CStdStr& target)
    : target_(target), targetName_(Native(LeafOf(target))) {
    CStdStr folder;
    CStdStr prefix;
    SplitTarget(target, folder, prefix);
    folder_ = platform::PosixFile::Open(folder, O_RDONLY | O_DIRECTORY);
    if (!folder_.IsOpen()) {
        ThrowFileError("Opening the folder", folder);
    }
    for (int tries = 0; tries < kNameTries; ++tries) {
        GUID guid{};
        if (const HRESULT hr = CoCreateGuid(&guid); FAILED(hr)) {
            LS_LOG_ERROR << "DownloadSibling: no GUID for a new name: " << LogHr(hr);
            throw hr;
        }
        const CStdStr name = prefix + GuidToString(guid) + u".partial";
        path_ = folder + name;
        name_ = Native(name);
        file_ = platform::PosixFile(::openat(folder_.Descriptor(), name_.c_str(),
                                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             S_IRUSR | S_IWUSR));
        if (file_.IsOpen()) {
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    ThrowFileError("Creating", path_);
}

DownloadSibling::~DownloadSibling() {
    if (!placed_) {
        // Whatever stands at the name (a link itself, never what it leads to).
        ::unlinkat(folder_.Descriptor(), name_.c_str(), 0);
    }
}

platform::PosixFile DownloadSibling::PutInPlace() {
    struct stat made {};
    struct stat named {};
    if (::fstat(file_.Descriptor(), &made) != 0 ||
        ::fstatat(folder_.Descriptor(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowFileError("Finding", path_);
    }
    if (named.st_dev != made.st_dev || named.st_ino != made.st_ino) {
        LS_LOG_ERROR << "Another file stands at " << path_ << ": the download is not put in place";
        throw E_FAIL;
    }
    if (::fsync(file_.Descriptor()) != 0) {
        ThrowFileError("Writing to disk", path_);
    }
    struct stat replaced {};
    if (::fstatat(folder_.Descriptor(), targetName_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode) && ::fchmod(file_.Descriptor(), replaced.st_mode & 0777) != 0) {
        ThrowFileError("Setting the permissions of", path_);
    }
    if (::renameat(folder_.Descriptor(), name_.c_str(), folder_.Descriptor(),
                   targetName_.c_str()) != 0) {
        ThrowFileError("Renaming the download over", target_);
    }
    placed_ = true;
    return std::move(file_);
}
