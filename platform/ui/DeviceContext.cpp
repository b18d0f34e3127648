/*
 * Encodes a device context as its window handle plus one, so contexts need no table of their own:
 * decoding subtracts the tag, and a context is valid when its low two bits are 01 and its window
 * still exists.
 */
#include "platform/ui/DeviceContext.h"

#include <cstdint>

#include "platform/ui/Monitor.h"
#include "platform/ui/WindowTable.h"

namespace {

// Window handles are multiples of four, so the handle plus one names its device context
// and 1 the screen's.
constexpr std::uintptr_t kDcTag = 1;

HWND WindowOf(HDC dc) {
    return reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(dc) - kDcTag);
}

bool IsContext(HDC dc) {
    const auto value = reinterpret_cast<std::uintptr_t>(dc);
    // Null and real window handles have low bits 00, so they are rejected here before any window
    // lookup.
    if ((value & 3) != kDcTag) {
        return false;
    }
    const HWND window = WindowOf(dc);
    return window == nullptr || platform::WindowTable::Instance().Find(window) != nullptr;
}

}  // namespace

HDC GetDC(HWND window) {
    if (window != nullptr && platform::WindowTable::Instance().Find(window) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<HDC>(reinterpret_cast<std::uintptr_t>(window) + kDcTag);
}

int ReleaseDC(HWND window, HDC dc) {
    // The screen's context (value 1) decodes to a null window, so it releases only against a null
    // window.
    return dc != nullptr && WindowOf(dc) == window && IsContext(dc) ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!IsContext(dc) || (index != LOGPIXELSX && index != LOGPIXELSY)) {
        return 0;
    }
    // For the screen's context WindowOf gives null, which MonitorFromWindow maps to the primary
    // monitor.
    const HMONITOR monitor = MonitorFromWindow(WindowOf(dc), MONITOR_DEFAULTTOPRIMARY);
    const platform::MonitorSetup* setup = platform::FindMonitor(monitor);
    return static_cast<int>(index == LOGPIXELSX ? setup->dpiX : setup->dpiY);
}
