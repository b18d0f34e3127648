#include "synchost/DestinationLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

namespace synchost {

std::optional<DestinationLock> DestinationLock::Take(const std::string& folder,
                                                     std::string& error) {
    platform::PosixFile handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.IsOpen()) {
        error = folder + ": " + std::strerror(errno);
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
    return DestinationLock(std::move(handle));
}

}  // namespace synchost
