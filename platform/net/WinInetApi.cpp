#include "platform/net/WinInetApi.h"

#include <atomic>

#include "platform/net/CurlInternet.h"

namespace platform {
namespace {

std::atomic<WinInetApi*> installed{nullptr};

}  // namespace

WinInetApi& CurrentWinInetApi() {
    WinInetApi* api = installed.load(std::memory_order_acquire);
    return api != nullptr ? *api : CurlInternet::Instance();
}

WinInetApi* SetWinInetApi(WinInetApi* api) {
    return installed.exchange(api, std::memory_order_acq_rel);
}

}  // namespace platform
