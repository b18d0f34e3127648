/*
 * Keeps one root's file on disk in step with the in-memory tree. Read and Replace each record a
 * stat-based Identity of the file they handled in seen_, and Changed compares a fresh stat of the
 * path against it, so a rewrite by another process is noticed. Lock serializes writers with flock
 * on a sibling file. Replace, called while that lock is held, writes a temporary file, renames it
 * over the path and flushes the folder. Errors are logged through Fail and mapped to
 * ERROR_ACCESS_DENIED or ERROR_CANTWRITE.
 */
#include "platform/registry/RegistryFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/registry/RegistryLog.h"

namespace platform {

namespace {

// Device and inode tell a file renamed into place from the old one. Size and both timestamps, down
// to nanoseconds, catch edits in place, since two writes within one second leave the seconds
// alone. ctime also moves on chmod or rename.
template <typename Identity>
Identity IdentityOf(const struct stat& status) {
    Identity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = status.st_ctim.tv_nsec;
    return identity;
}

// Loops because write may accept fewer bytes than asked. An EINTR result (-1) retries without
// advancing; any other error returns false with errno still set for the caller.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno != EINTR) {
            return false;
        }
        content.remove_prefix(written < 0 ? 0 : static_cast<std::size_t>(written));
    }
    return true;
}

// Appends to `content` rather than replacing it, and stops when read returns 0 (end of file).
// EINTR is retried. On another error the bytes read so far stay in `content` and errno stays set.
bool ReadAll(int fd, std::string& content) {
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) {
            return true;
        }
        if (count < 0 && errno != EINTR) {
            return false;
        }
        content.append(buffer, count < 0 ? 0 : static_cast<std::size_t>(count));
    }
}

// Makes the rename that put a file into `folder` survive a crash.
void SyncFolder(const std::string& folder) {
    const PosixFile fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.IsOpen()) {
        ::fsync(fd.Descriptor());
    }
}

// parent_path of a bare name such as "user.reg" is empty, so "." is returned and open and mkdir
// work on the current folder. "/etc/reg/user.reg" gives "/etc/reg".
std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

}  // namespace

RegistryFile::RegistryFile(std::string path, bool perUser)
    : path_(std::move(path)), perUser_(perUser) {}

// Before the first Read or Replace, seen_ is empty and this is true. A file that was missing at
// Read and is still missing compares equal through statError, so it is not a change.
bool RegistryFile::Changed() const {
    return !seen_ || Current() != *seen_;
}

RegistryFile::Identity RegistryFile::Current() const {
    struct stat status {};
    if (::stat(path_.c_str(), &status) != 0) {
        // Only statError is set and every other field stays zero. Two failures with the same errno
        // therefore compare equal, and a failure never equals a real file's identity, whose
        // statError is 0.
        return Identity{.statError = errno};
    }
    return IdentityOf<Identity>(status);
}

RegistryFile::ReadResult RegistryFile::Read(std::string& content, int& error) {
    content.clear();
    // Closes the file held from before, so that after a failed read Replace falls back to
    // NewFileMode.
    seenFile_ = PosixFile();
    PosixFile fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!fd.IsOpen() || ::fstat(fd.Descriptor(), &status) != 0) {
        error = errno;
        // Taken by path so that Changed stays false until the file appears or changes. ENOENT maps
        // to Missing so the caller can tell an absent root from an unreadable one.
        seen_ = Current();
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    // Taken from the open descriptor rather than the path, so it describes exactly the bytes about
    // to be read even if a rename replaces the file meanwhile.
    seen_ = IdentityOf<Identity>(status);
    if (!ReadAll(fd.Descriptor(), content)) {
        error = errno;
        return ReadResult::Failed;
    }
    seenFile_ = std::move(fd);
    return ReadResult::Read;
}

// The lock is on a separate file because Replace swaps the data file's inode by rename. A flock on
// the old inode would not exclude a writer that opened the new one.
LONG RegistryFile::Lock(PosixFile& lock) {
    if (const LONG error = CreateFolders()) {
        return error;
    }
    const std::string lockPath = path_ + ".lock";
    PosixFile fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, NewFileMode()));
    if (!fd.IsOpen()) {
        return Fail("cannot open the lock file " + lockPath, errno);
    }
    // flock blocks until the lock is free; a signal interrupting the wait restarts it.
    while (::flock(fd.Descriptor(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return Fail("cannot lock " + lockPath, errno);
        }
    }
    lock = std::move(fd);
    return ERROR_SUCCESS;
}

LONG RegistryFile::Replace(std::string_view content) {
    // mkostemp replaces the six X's in place, hence the mutable string. The temporary sits beside
    // path_, so rename stays within one filesystem and replaces the file atomically.
    std::string temporary = path_ + ".XXXXXX";
    PosixFile fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.IsOpen()) {
        return Fail("cannot create a temporary file beside " + path_, errno);
    }
    struct stat status {};
    // The mode comes from the file last read or written, masked to permission, setuid, setgid and
    // sticky bits.
    const unsigned mode = seenFile_.IsOpen() && ::fstat(seenFile_.Descriptor(), &status) == 0
                              ? status.st_mode & 07777
                              : NewFileMode();
    // The order matters: fsync before rename, so the name never points at unflushed data. The
    // fstat after rename records the identity of the file now at path_. Any failure removes the
    // temporary and keeps the errno of the failing step.
    if (::fchmod(fd.Descriptor(), mode) != 0 || !WriteAll(fd.Descriptor(), content) ||
        ::fsync(fd.Descriptor()) != 0 || ::rename(temporary.c_str(), path_.c_str()) != 0 ||
        ::fstat(fd.Descriptor(), &status) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Fail("cannot write " + path_, error);
    }
    SyncFolder(FolderOf(path_));
    // Records its own write, so this process's Changed does not report it.
    seen_ = IdentityOf<Identity>(status);
    seenFile_ = std::move(fd);
    return ERROR_SUCCESS;
}

// Builds the folder prefix by prefix: "/a/b" yields "/", "/a", "/a/b". EEXIST is accepted, so
// folders that already exist pass.
LONG RegistryFile::CreateFolders() const {
    std::filesystem::path folder;
    for (const auto& part : std::filesystem::path(FolderOf(path_))) {
        folder /= part;
        if (::mkdir(folder.c_str(), perUser_ ? 0700 : 0755) != 0 && errno != EEXIST) {
            return Fail("cannot create the folder " + folder.string(), errno);
        }
    }
    return ERROR_SUCCESS;
}

unsigned RegistryFile::NewFileMode() const {
    return perUser_ ? 0600 : 0644;
}

LONG RegistryFile::Fail(const std::string& what, int error) const {
    LogRegistryError(what + ": " + std::strerror(error));
    // Permission and read-only-filesystem errors become ERROR_ACCESS_DENIED; every other errno
    // becomes ERROR_CANTWRITE.
    return error == EACCES || error == EPERM || error == EROFS ? ERROR_ACCESS_DENIED
                                                               : ERROR_CANTWRITE;
}

}  // namespace platform
