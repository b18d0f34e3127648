/*
 * Keeps the monitors that SetMonitors returns and hands them back to SetMonitors in the
 * destructor.
 */
#include "tests/support/ScopedMonitors.h"

namespace testsupport {

ScopedMonitors::ScopedMonitors(std::vector<platform::MonitorSetup> monitors)
    : previous_(platform::SetMonitors(std::move(monitors))) {}

ScopedMonitors::~ScopedMonitors() {
    platform::SetMonitors(std::move(previous_));
}

}  // namespace testsupport
