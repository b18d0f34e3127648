#include "synchost/DestinationLock.h"

#include <fcntl.h>
#include <sys/file.h>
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

// Claims `folder` as a destination: an empty state file made where none stands. True with
// `made` when this made it; false with `error` when it cannot be made.
bool Claim(const LocalFolder& folder, bool& made, std::string& error) {
    const platform::PosixFile claim(
        ::openat(folder.Descriptor(), std::string(HostState::kFileName).c_str(),
                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    made = claim.IsOpen();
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
    LocalFolder handle = LocalFolder::OpenPath(folder, error);
    if (!handle.IsOpen()) {
        error = folder + ": " + error;
        return std::nullopt;
    }
    int locked;
    do {
        locked = ::flock(handle.Descriptor(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error = errno == EWOULDBLOCK
                    ? folder + " is in use by another run of kivo-sync-host; wait for it to end"
                    : folder + ": cannot be locked: " + std::strerror(errno);
        return std::nullopt;
    }
    // Claimed before the look for other destinations: a run that looks later finds this one.
    bool claimed = false;
    if (!Claim(handle, claimed, error)) {
        error = folder + ": cannot be claimed: " + error;
        return std::nullopt;
    }
    if (error = NestingError(handle, folder); !error.empty()) {
        if (claimed) {
            ::unlinkat(handle.Descriptor(), std::string(HostState::kFileName).c_str(), 0);
        }
        return std::nullopt;
    }
    return DestinationLock(std::move(handle));
}

}  // namespace synchost
