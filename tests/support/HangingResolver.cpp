/*
 * Replaces getaddrinfo for the whole process by defining it with C linkage. Names ending in the
 * hanging suffix raise a shared count, wake waiters, sleep 20 seconds and fail with EAI_AGAIN;
 * every other name goes on to the next definition, found through dlsym with RTLD_NEXT.
 * WaitUntilResolving waits on that count.
 */
#include "tests/support/HangingResolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

constexpr auto kLongestHang = std::chrono::seconds(20);

// Never destroyed: resolver threads may still wait on it while the process exits.
struct Hangs {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
};

Hangs& TheHangs() {
    static auto* hangs = new Hangs;
    return *hangs;
}

bool IsHangingName(const char* node) {
    const std::string_view name = node == nullptr ? "" : node;
    return name.ends_with(testsupport::kHangingHostSuffix);
}

}  // namespace

// Takes the place of the C library's resolver for the whole process.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    if (!IsHangingName(node)) {
        // Looked up once, on the first ordinary name.
        static const auto real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
        return real(node, service, hints, result);
    }
    auto& hangs = TheHangs();
    {
        std::lock_guard guard(hangs.lock);
        // The count is raised under the lock before notifying and is never reset, so once any hang
        // has started every later wait returns true at once.
        ++hangs.started;
    }
    hangs.changed.notify_all();
    std::this_thread::sleep_for(kLongestHang);
    return EAI_AGAIN;
}

namespace testsupport {

bool HangingResolver::WaitUntilResolving(std::chrono::milliseconds timeout) {
    auto& hangs = TheHangs();
    std::unique_lock guard(hangs.lock);
    // The predicate is checked before waiting, so a hang that started earlier is seen.
    return hangs.changed.wait_for(guard, timeout, [&] { return hangs.started > 0; });
}

}  // namespace testsupport
