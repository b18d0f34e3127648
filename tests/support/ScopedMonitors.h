#pragma once
// Sets the screen's monitors for the life of the object, then restores the previous ones.

#include <vector>

#include "platform/ui/Monitor.h"

namespace testsupport {

class ScopedMonitors {
public:
    explicit ScopedMonitors(std::vector<platform::MonitorSetup> monitors);
    ~ScopedMonitors();
    ScopedMonitors(const ScopedMonitors&) = delete;
    ScopedMonitors& operator=(const ScopedMonitors&) = delete;

private:
    std::vector<platform::MonitorSetup> previous_;
};

}  // namespace testsupport
