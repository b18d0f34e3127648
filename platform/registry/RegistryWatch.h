#pragma once
// Tells, without a system call, whether the file of a registry root may have changed since it
// was last checked, so that a query costs no stat while the files stay as they are. inotify
// watches each file's folder (while that folder is missing, the nearest folder above it, until
// the folder appears); a thread of the watch marks a file as possibly changed at each event
// that names it, and every `period` in any case (however busy the folder), for file systems
// whose changes inotify does not see (network file systems) and paths it cannot follow (a
// symbolic link's target). A file that cannot be watched (no inotify, a relative path, a
// folder that cannot be read) counts as possibly changed at every check, as does every file in
// a child after fork. The destructor stops the thread, joins it and closes the descriptors.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class RegistryWatch {
public:
    explicit RegistryWatch(const std::vector<std::string>& paths,
                           std::chrono::milliseconds period = std::chrono::seconds(1));
    RegistryWatch(const RegistryWatch&) = delete;
    RegistryWatch& operator=(const RegistryWatch&) = delete;
    ~RegistryWatch();

    // True when file `index` (of the paths given) may have changed since the last call that
    // answered true; the first call answers true.
    bool MayHaveChanged(std::size_t index);
    // Takes in at once the events that the watch has been told of, as its thread does within
    // moments: for a caller that has just changed a file itself and reads it next.
    void TakeInEvents();
    // With true, every file counts as possibly changed at every check, as without a watch.
    void CheckEveryTime(bool everyTime);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::thread thread_;
};

}  // namespace platform
