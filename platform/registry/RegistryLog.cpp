/*
 * Sends registry error messages to the handler installed through an atomic pointer, or to standard
 * error with a "registry: " prefix when none is set.
 */
#include "platform/registry/RegistryLog.h"

#include <atomic>
#include <iostream>

namespace platform {

namespace {

std::atomic<RegistryLogHandler> handler{nullptr};

}  // namespace

RegistryLogHandler SetRegistryLogHandler(RegistryLogHandler next) {
    return handler.exchange(next);
}

void LogRegistryError(std::string_view message) {
    if (const RegistryLogHandler current = handler.load()) {
        current(message);
    } else {
        std::cerr << "registry: " << message << std::endl;
    }
}

}  // namespace platform
