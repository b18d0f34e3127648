#pragma once
// The host's own COM objects (property maps, the shutdown informer) count themselves, so that
// the end of a run can tell whether the filter let go of everything it was handed.

#include <atomic>

namespace synchost {

class HostObjects {
public:
    // Host objects made and not yet destroyed in this process.
    static int Alive() { return alive_.load(); }

protected:
    HostObjects() { ++alive_; }
    HostObjects(const HostObjects&) { ++alive_; }
    ~HostObjects() { --alive_; }

private:
    inline static std::atomic<int> alive_{0};
};

}  // namespace synchost
