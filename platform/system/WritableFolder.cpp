#include "platform/system/WritableFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/system/PosixFile.h"

namespace platform {

// Tries to create a uniquely named probe file in the folder, trying at most 100 names, and removes
// the first one it manages to make.
bool TakesNewFile(const std::string& folder) {
    // Names carry the process id, so separate processes do not clash. For example, pid 42 tries
    // ".probe-42-0" through ".probe-42-99".
    const std::string base = folder + "/.probe-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + std::to_string(attempt);
        const PosixFile probe(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (probe.IsOpen()) {
            ::unlink(path.c_str());
            return true;
        }
        // Only a name clash moves on to the next name; any other error means the folder refuses
        // the file.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

}  // namespace platform
