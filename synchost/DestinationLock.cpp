#include "synchost/DestinationLock.h"

#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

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
    if (const std::string enclosing = Enclosing(folder); !enclosing.empty()) {
        error = NestedError(folder, enclosing);
        return std::nullopt;
    }
    if (const std::string below = DestinationBelow(handle, folder); !below.empty()) {
        error = folder + " holds " + below + ", the destination of another state" + kNested;
        return std::nullopt;
    }
    return DestinationLock(std::move(handle));
}

}  // namespace synchost
