#include "synchost/DestinationLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/system/PosixFile.h"
#include "synchost/HostState.h"

namespace synchost {
namespace {

namespace fs = std::filesystem;

constexpr char kNested[] = "; a destination may neither lie inside another nor hold one";

// True when a state file stands in `folder`.
bool HoldsState(const LocalFolder& folder) {
    const LocalFile::Kind kind = folder.LookAt(std::string(HostState::kFileName)).kind;
    return kind != LocalFile::Kind::Missing && kind != LocalFile::Kind::Unreadable;
}

// The first folder below `folder` (at `path`) that holds a state file, its links not followed;
// empty when there is none. Folders that cannot be read are passed over.
std::string DestinationBelow(const LocalFolder& folder, const std::string& path) {
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    folder.List(entries, error);
    for (const LocalFolder::Entry& entry : entries) {
        if (entry.file.kind != LocalFile::Kind::Folder) {
            continue;
        }
        LocalFile what;
        const LocalFolder child = folder.OpenFolder(entry.name, what);
        const std::string childPath = path + "/" + entry.name;
        if (!child.IsOpen()) {
            continue;
        }
        if (HoldsState(child)) {
            return childPath;
        }
        if (std::string below = DestinationBelow(child, childPath); !below.empty()) {
            return below;
        }
    }
    return std::string();
}

// A new file in `folder`, not yet named, that `Claim` names once it holds the claim; one named
// already (and empty until written) where the file system makes no unnamed files.
platform::PosixFile NewClaim(const LocalFolder& folder, bool& named) {
    platform::PosixFile file(
        ::openat(folder.Descriptor(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    named = !file.IsOpen() && (errno == EOPNOTSUPP || errno == EISDIR);
    if (named) {
        file = platform::PosixFile(
            ::openat(folder.Descriptor(), std::string(HostState::kFileName).c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    return file;
}

// Claims `folder` as a destination: a state file holding the claim (HostState::kClaim), made
// whole where none stands. True with `made` when this made it; false with `error` when it
// cannot be made.
bool Claim(const LocalFolder& folder, bool& made, std::string& error) {
    const std::string name(HostState::kFileName);
    bool named = false;
    const platform::PosixFile claim = NewClaim(folder, named);
    made = claim.IsOpen();
    if (made && (!platform::WriteFully(claim.Descriptor(), HostState::kClaim.data(),
                                       HostState::kClaim.size()) ||
                 ::fsync(claim.Descriptor()) != 0)) {
        error = std::strerror(errno);
        if (named) {
            ::unlinkat(folder.Descriptor(), name.c_str(), 0);
        }
        return false;
    }
    if (made && !named) {
        const std::string self = "/proc/self/fd/" + std::to_string(claim.Descriptor());
        made = ::linkat(AT_FDCWD, self.c_str(), folder.Descriptor(), name.c_str(),
                        AT_SYMLINK_FOLLOW) == 0;
    }
    if (!made && errno != EEXIST) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The error that `folder` lies inside or holds another destination, or empty.
std::string NestingError(const LocalFolder& handle, const std::string& folder) {
    if (const std::string enclosing = DestinationLock::Enclosing(folder); !enclosing.empty()) {
        return DestinationLock::NestedError(folder, enclosing);
    }
    if (const std::string below = DestinationBelow(handle, folder); !below.empty()) {
        return folder + " holds " + below + ", the destination of another state" + kNested;
    }
    return std::string();
}

// Makes the folders of `path` (absolute) that are missing, adding each to `made`, outermost
// first; false with `error` when one cannot be made.
bool MakeFolders(const std::string& path, std::vector<std::string>& made, std::string& error) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) == 0) {
            made.push_back(folder);
        } else if (errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// Removes the folders of `made` that are still empty, innermost first.
void RemoveFolders(const std::vector<std::string>& made) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

// The locked and claimed folder `folder`, with `claimed` when this made the claim; not open,
// with `error`, when it is refused.
LocalFolder LockAndClaim(const std::string& folder, bool& claimed, std::string& error) {
    LocalFolder handle = LocalFolder::OpenPath(folder, error);
    if (!handle.IsOpen()) {
        error = folder + ": " + error;
        return LocalFolder();
    }
    int locked;
    do {
        locked = ::flock(handle.Descriptor(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error = errno == EWOULDBLOCK
                    ? folder + " is in use by another run of kivo-sync-host; wait for it to end"
                    : folder + ": cannot be locked: " + std::strerror(errno);
        return LocalFolder();
    }
    // Claimed before the look for other destinations: a run that looks later finds this one.
    if (!Claim(handle, claimed, error)) {
        error = folder + ": cannot be claimed: " + error;
        return LocalFolder();
    }
    if (error = NestingError(handle, folder); !error.empty()) {
        if (claimed) {
            ::unlinkat(handle.Descriptor(), std::string(HostState::kFileName).c_str(), 0);
        }
        return LocalFolder();
    }
    return handle;
}

}  // namespace

std::string DestinationLock::Enclosing(const std::string& folder) {
    std::error_code failure;
    const fs::path real = fs::weakly_canonical(folder, failure);
    if (failure) {
        return std::string();
    }
    for (fs::path above = real; above != above.root_path();) {
        above = above.parent_path();
        const fs::file_type type = fs::symlink_status(above / HostState::kFileName, failure).type();
        if (type != fs::file_type::not_found && type != fs::file_type::none) {
            return above.string();
        }
    }
    return std::string();
}

std::string DestinationLock::NestedError(const std::string& folder, const std::string& enclosing) {
    return folder + " lies inside " + enclosing + ", the destination of another state" + kNested;
}

std::optional<DestinationLock> DestinationLock::Take(const std::string& folder,
                                                     std::string& error) {
    std::vector<std::string> made;
    LocalFolder handle;
    bool claimed = false;
    if (MakeFolders(folder, made, error)) {
        handle = LockAndClaim(folder, claimed, error);
    }
    if (!handle.IsOpen()) {
        RemoveFolders(made);
        return std::nullopt;
    }
    return DestinationLock(folder, std::move(handle), claimed, std::move(made));
}

void DestinationLock::TakeBack() const {
    if (claimed_) {
        ::unlinkat(folder_.Descriptor(), std::string(HostState::kFileName).c_str(), 0);
    }
    // An empty folder put at its path meanwhile is not the run's.
    if (folder_.IsAt(path_)) {
        RemoveFolders(made_);
    }
}

}  // namespace synchost
