/*
 * Keeps the monitor list in a function-local static that starts as the one default monitor. A
 * monitor's handle is its position in the list plus one, so no monitor has a null handle.
 * SetMonitors swaps the list and FindMonitor maps a handle back to its entry; MonitorFromWindow
 * picks by overlap with the window's screen rectangle and GetMonitorInfoW copies an entry out. A
 * handle names whatever entry stands at its position after the latest SetMonitors.
 */
#include "platform/ui/Monitor.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/WindowTable.h"

namespace platform {

namespace {

std::vector<MonitorSetup> DefaultMonitors() {
    return {MonitorSetup{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}};
}

std::vector<MonitorSetup>& Monitors() {
    static std::vector<MonitorSetup> monitors = DefaultMonitors();
    return monitors;
}

HMONITOR HandleOf(std::size_t index) {
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1));
}

// Zero when the rectangles only touch or lie apart; e.g. {1800,0,2000,100} against {0,0,1920,1080}
// overlaps 120 by 100, giving 12000.
long long OverlapArea(const RECT& a, const RECT& b) {
    const long long width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

std::vector<MonitorSetup> SetMonitors(std::vector<MonitorSetup> monitors) {
    if (monitors.empty()) {
        monitors = DefaultMonitors();
    }
    // The swap leaves the previous list in the parameter, which is what gets returned.
    Monitors().swap(monitors);
    return monitors;
}

const MonitorSetup* FindMonitor(HMONITOR monitor) {
    const auto index = reinterpret_cast<std::uintptr_t>(monitor);
    const auto& monitors = Monitors();
    return index >= 1 && index <= monitors.size() ? &monitors[index - 1] : nullptr;
}

}  // namespace platform

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    const auto& table = platform::WindowTable::Instance();
    const auto& monitors = platform::Monitors();
    long long best = 0;
    // With best starting at 0 and a strict comparison, a window that overlaps no monitor keeps
    // this fallback, and a tie goes to the earlier monitor.
    HMONITOR found = flags == MONITOR_DEFAULTTOPRIMARY ? platform::HandleOf(0) : nullptr;
    if (const platform::Window* record = table.Find(window)) {
        const RECT rect = table.ScreenRect(*record);
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            const long long overlap = platform::OverlapArea(rect, monitors[i].area);
            if (overlap > best) {
                best = overlap;
                found = platform::HandleOf(i);
            }
        }
    }
    return found;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
    const platform::MonitorSetup* setup = platform::FindMonitor(monitor);
    if (setup == nullptr || setup->infoFails || info == nullptr ||
        info->cbSize < sizeof(MONITORINFO)) {
        return FALSE;
    }
    info->rcMonitor = setup->area;
    info->rcWork = setup->workArea;
    // Only the first monitor of the list is reported as the primary.
    info->dwFlags = monitor == platform::HandleOf(0) ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
