#pragma once
// A host name whose resolution never answers, for tests of cancellation during resolution.
// Linking this file replaces the process's getaddrinfo: names ending in HangingHostSuffix
// block (for at most 20 seconds, then fail); every other name goes to the real resolver.

#include <chrono>
#include <string>

namespace testsupport {

inline constexpr char kHangingHostSuffix[] = ".hang.invalid";

class HangingResolver {
public:
    // A host name that hangs in resolution.
    static std::string HostName() { return std::string("records") + kHangingHostSuffix; }
    // True once a resolution of such a name has started; false when `timeout` passes first.
    static bool WaitUntilResolving(std::chrono::milliseconds timeout);
};

}  // namespace testsupport
