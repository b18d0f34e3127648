#include "synchost/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system/PosixFile.h"

namespace synchost {
namespace {

// `shown` and the text of errno.
std::string Failure(const std::string& shown) {
    return shown + ": " + (errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno));
}

// The path of the folder of `file`, for messages.
std::string FolderOf(const HostFile& file) {
    const std::size_t slash = file.shown.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.shown.substr(0, slash);
}

// The inode of the file at the name of `file`, not followed; 0 when none is there.
std::uint64_t InodeAt(const HostFile& file) {
    struct stat status {};
    return ::fstatat(file.folder, file.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
               ? status.st_ino
               : 0;
}

// After `from` and `to` were exchanged: what came out, now at `from`, is removed when it is the
// file of `inode`; otherwise (replaced meanwhile) it is put back, and `from` holds the new file
// again.
ReplaceOutcome TakeOut(const HostFile& from, const HostFile& to, std::uint64_t inode,
                       std::string& error) {
    if (InodeAt(from) != inode) {
        ::renameat2(from.folder, from.name.c_str(), to.folder, to.name.c_str(), RENAME_EXCHANGE);
        return ReplaceOutcome::Gone;
    }
    if (::unlinkat(from.folder, from.name.c_str(), 0) != 0 && errno != ENOENT) {
        error = Failure(from.shown);
        return ReplaceOutcome::Failed;
    }
    return SyncFolderOf(to, error) ? ReplaceOutcome::Replaced : ReplaceOutcome::Failed;
}

}  // namespace

HostFile HostFile::In(int folder, const std::string& folderPath, std::string_view name) {
    return {folder, std::string(name), folderPath + "/" + std::string(name)};
}

platform::PosixFile CreateAnew(const HostFile& file, int flags) {
    // What stands there goes first (a link itself, never what it leads to): the file is made
    // new, and never through a link.
    if (::unlinkat(file.folder, file.name.c_str(), 0) != 0 && errno != ENOENT) {
        return platform::PosixFile();
    }
    return platform::PosixFile(::openat(file.folder, file.name.c_str(),
                                        flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool WriteDurably(const HostFile& file, const std::string& text, std::uint64_t& inode,
                  std::string& error) {
    const platform::PosixFile made = CreateAnew(file, O_WRONLY);
    struct stat status {};
    if (!made.IsOpen() || !platform::WriteFully(made.Descriptor(), text.data(), text.size()) ||
        ::fsync(made.Descriptor()) != 0 || ::fstat(made.Descriptor(), &status) != 0) {
        error = Failure(file.shown);
        return false;
    }
    inode = status.st_ino;
    return true;
}

bool AppendDurably(int descriptor, const std::string& text, std::string& error) {
    if (!platform::WriteFully(descriptor, text.data(), text.size()) ||
        ::fdatasync(descriptor) != 0) {
        error = std::string("the journal: ") + std::strerror(errno);
        return false;
    }
    return true;
}

ReplaceOutcome ReplaceDurably(const HostFile& from, const HostFile& to, std::uint64_t inode,
                              std::string& error) {
    if (inode != 0) {
        if (::renameat2(from.folder, from.name.c_str(), to.folder, to.name.c_str(),
                        RENAME_EXCHANGE) == 0) {
            return TakeOut(from, to, inode, error);
        }
        if (errno == ENOENT) {
            return ReplaceOutcome::Gone;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            error = Failure(to.shown);
            return ReplaceOutcome::Failed;
        }
    }
    if (::renameat(from.folder, from.name.c_str(), to.folder, to.name.c_str()) != 0) {
        error = Failure(to.shown);
        return ReplaceOutcome::Failed;
    }
    return SyncFolderOf(to, error) ? ReplaceOutcome::Replaced : ReplaceOutcome::Failed;
}

bool SyncFolderOf(const HostFile& file, std::string& error) {
    if (::fsync(file.folder) != 0) {
        error = Failure(FolderOf(file));
        return false;
    }
    return true;
}

ReadOutcome ReadWhole(const HostFile& file, std::string& text, std::uint64_t& inode,
                      std::string& error) {
    // Without blocking: a FIFO or a device at its name is refused, not waited on.
    const platform::PosixFile opened(
        ::openat(file.folder, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!opened.IsOpen() || ::fstat(opened.Descriptor(), &status) != 0) {
        if (errno == ENOENT) {
            return ReadOutcome::Missing;
        }
        error = Failure(file.shown);
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        error =
            file.shown + ": " + (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a file");
        return ReadOutcome::Failed;
    }
    inode = status.st_ino;
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = opened.ReadFully(buffer, sizeof buffer);
        if (got < 0) {
            error = Failure(file.shown);
            return ReadOutcome::Failed;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < sizeof buffer) {
            return ReadOutcome::Read;
        }
    }
}

}  // namespace synchost
