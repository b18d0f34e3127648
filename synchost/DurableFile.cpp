#include "synchost/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/PosixFile.h"

namespace synchost {
namespace {

// `path` and the text of errno.
std::string Failure(const std::string& path) {
    return path + ": " + (errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

platform::PosixFile CreateAnew(const std::string& path, int flags) {
    // What stands there goes first (a link itself, never what it leads to): the file is made
    // new, and never through a link.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return platform::PosixFile();
    }
    return platform::PosixFile(
        ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool WriteDurably(const std::string& path, const std::string& text, std::string& error) {
    const platform::PosixFile file = CreateAnew(path, O_WRONLY);
    if (!file.IsOpen() || !platform::WriteFully(file.Descriptor(), text.data(), text.size()) ||
        ::fsync(file.Descriptor()) != 0) {
        error = Failure(path);
        return false;
    }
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

bool ReplaceDurably(const std::string& from, const std::string& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = Failure(to);
        return false;
    }
    return SyncFolderOf(to, error);
}

bool SyncFolderOf(const std::string& path, std::string& error) {
    const std::string folder = FolderOf(path);
    const platform::PosixFile handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.IsOpen() || ::fsync(handle.Descriptor()) != 0) {
        error = Failure(folder);
        return false;
    }
    return true;
}

ReadOutcome ReadWhole(const std::string& path, std::string& text, std::string& error) {
    // Without blocking: a FIFO or a device at its name is refused, not waited on.
    const platform::PosixFile file(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!file.IsOpen() || ::fstat(file.Descriptor(), &status) != 0) {
        if (errno == ENOENT) {
            return ReadOutcome::Missing;
        }
        error = Failure(path);
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + ": " + (S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a file");
        return ReadOutcome::Failed;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = file.ReadFully(buffer, sizeof buffer);
        if (got < 0) {
            error = Failure(path);
            return ReadOutcome::Failed;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) < sizeof buffer) {
            return ReadOutcome::Read;
        }
    }
}

}  // namespace synchost
