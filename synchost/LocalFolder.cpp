/*
 * Carries out LocalFolder's work with the *at system calls on the held descriptor, so every name
 * is resolved inside the opened folder. Each change that succeeds ends with Sync, an fsync of that
 * descriptor, and each failure leaves a reason in `error`, mostly from strerror. Move needs its
 * steps in order: it opens the source, settles its mode from the replaced file or from the umask,
 * flushes its bytes, renames it, and only then syncs the folder.
 */
#include "synchost/LocalFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace synchost {
namespace {

constexpr std::size_t kUsualNameLimit = 255;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;

// The process's umask, read without changing it (umask(2) would, for a moment, for every
// thread); the usual 022 when it cannot be read.
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("Umask:")) {
            // Skips the six characters of "Umask:" and parses the rest in base 8, so
            // "Umask:\t0022" yields 022.
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

}  // namespace

LocalFolder LocalFolder::OpenPath(const std::string& path, std::string& error) {
    // No O_NOFOLLOW here, so links on the way are followed; O_DIRECTORY fails for anything but a
    // folder.
    platform::PosixFile folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        error = std::strerror(errno);
    }
    // Returned even when not open, so callers must check IsOpen.
    return LocalFolder(std::move(folder));
}

LocalFolder LocalFolder::Duplicate() const {
    return LocalFolder(platform::PosixFile(::fcntl(Descriptor(), F_DUPFD_CLOEXEC, 0)));
}

bool LocalFolder::IsAt(const std::string& path) const {
    struct stat opened {};
    struct stat named {};
    // A zero link count means the opened folder was removed; device and inode together prove it is
    // the same folder.
    return ::fstat(Descriptor(), &opened) == 0 && opened.st_nlink > 0 &&
           ::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

LocalFile LocalFolder::LookAt(const std::string& name) const {
    return synchost::LookAt(Descriptor(), name);
}

LocalFolder LocalFolder::OpenFolder(const std::string& name, LocalFile& what) const {
    platform::PosixFile folder(
        ::openat(Descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.IsOpen()) {
        what = {LocalFile::Kind::Folder};
        return LocalFolder(std::move(folder));
    }
    // Saved before LookAt, which can overwrite errno.
    const int error = errno;
    what = LookAt(name);
    // A folder that exists but could not be opened becomes Unreadable with the open's reason; a
    // link, file or missing name is reported as it stands.
    if (what.kind == LocalFile::Kind::Folder) {
        what = {LocalFile::Kind::Unreadable, {}, std::strerror(error)};
    }
    return LocalFolder();
}

bool LocalFolder::List(std::vector<Entry>& entries, std::string& error) const {
    entries.clear();
    // A descriptor of its own, which closedir closes.
    platform::PosixFile own(::openat(Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = own.IsOpen() ? ::fdopendir(own.Descriptor()) : nullptr;
    if (listing == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // Released only once fdopendir owns the descriptor, so a failed fdopendir still leaves it
    // closed by `own`.
    own.Release();
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) {
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back({name, LookAt(name)});
        }
    }
    // Captured before closedir, which may change errno.
    const int failure = errno;
    ::closedir(listing);
    if (failure != 0) {
        error = std::strerror(failure);
        return false;
    }
    return true;
}

OpenedFile LocalFolder::OpenFile(const std::string& name, std::string& error) const {
    return OpenedFile::Open(Descriptor(), name, error);
}

std::string LocalFolder::FilterPath(const std::string& name) const {
    // The path runs through this process's descriptor, so it reaches this folder even after it is
    // renamed or replaced at its path.
    return "/proc/self/fd/" + std::to_string(Descriptor()) + "/" + name;
}

std::size_t LocalFolder::NameLimit() const {
    const long limit = ::fpathconf(Descriptor(), _PC_NAME_MAX);
    // fpathconf returns -1 when there is no limit or it fails.
    return limit > 0 ? static_cast<std::size_t>(limit) : kUsualNameLimit;
}

bool LocalFolder::MakeFolder(const std::string& name, std::string& error) const {
    if (::mkdirat(Descriptor(), name.c_str(), kNewFolderMode) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return Sync(error);
}

bool LocalFolder::RemoveFile(const std::string& name, const std::optional<FileStamp>& unchanged,
                             std::string& error) const {
    const LocalFile here = LookAt(name);
    if (here.kind != LocalFile::Kind::Regular) {
        error = ReasonOf(here);
        return false;
    }
    if (unchanged && here.stamp != *unchanged) {
        error = "changed here";
        return false;
    }
    // Flag 0 removes a non-folder entry only.
    if (::unlinkat(Descriptor(), name.c_str(), 0) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return Sync(error);
}

bool LocalFolder::RemoveFolder(const std::string& name, std::string& error) const {
    if (::unlinkat(Descriptor(), name.c_str(), AT_REMOVEDIR) != 0) {
        const int failure = errno;
        const LocalFile here = LookAt(name);
        // A link that stands at `name` is reported through ReasonOf rather than the raw unlinkat
        // error.
        error = here.kind == LocalFile::Kind::Link ? ReasonOf(here) : std::strerror(failure);
        return false;
    }
    return Sync(error);
}

bool LocalFolder::Move(const std::string& from, const std::string& to,
                       const std::optional<FileStamp>& replacing, std::string& error) const {
    const OpenedFile moved = OpenFile(from, error);
    if (!moved.IsOpen()) {
        return false;
    }
    // For example, umask 022 gives 0666 & ~022 = 0644.
    mode_t mode = kNewFileMode & ~CurrentUmask();
    if (replacing) {
        struct stat there {};
        // AT_SYMLINK_NOFOLLOW makes a link at `to` fail the S_ISREG check instead of being
        // followed.
        if (::fstatat(Descriptor(), to.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(there.st_mode)) {
            error = ReasonOf(LookAt(to));
            return false;
        }
        if (StampOf(there) != *replacing) {
            error = "changed here";
            return false;
        }
        // Only the permission bits are kept, so setuid, setgid and sticky bits of the replaced
        // file are not carried over.
        mode = there.st_mode & 0777;
    }
    // Its mode and bytes settled before it takes the name.
    if (::fchmod(moved.Descriptor(), mode) != 0 || ::fsync(moved.Descriptor()) != 0 ||
        !Rename(from, to, !replacing)) {
        error = std::strerror(errno);
        return false;
    }
    return Sync(error);
}

bool LocalFolder::Rename(const std::string& from, const std::string& to, bool onlyNew) const {
    if (!onlyNew) {
        return ::renameat(Descriptor(), from.c_str(), Descriptor(), to.c_str()) == 0;
    }
    // RENAME_NOREPLACE makes the kernel refuse an existing target within the rename itself.
    if (::renameat2(Descriptor(), from.c_str(), Descriptor(), to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // EINVAL or ENOSYS mean the flag is unsupported; any other errno is a real failure of the
    // rename.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that cannot refuse in the rename itself: looked at just before.
    if (LookAt(to).kind != LocalFile::Kind::Missing) {
        // Set so that Move's strerror reports that something stands there.
        errno = EEXIST;
        return false;
    }
    return ::renameat(Descriptor(), from.c_str(), Descriptor(), to.c_str()) == 0;
}

bool LocalFolder::Sync(std::string& error) const {
    if (::fsync(Descriptor()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace synchost
