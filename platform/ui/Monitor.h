#pragma once
// The screen's monitors: each a rectangle, a work area (the rectangle less the task bars)
// and a DPI. There is no display, so the program sees the monitors that tests set up; until
// then one primary monitor of 1920 x 1080 pixels at 96 DPI whose work area ends 40 pixels
// above its bottom.

#include <vector>

#include "platform/ui/WindowTypes.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

namespace platform {

struct MonitorSetup {
    RECT area;
    RECT workArea;
    UINT dpiX = 96;
    UINT dpiY = 96;
    // GetMonitorInfoW fails for this monitor.
    bool infoFails = false;
};

// Replaces the monitors (the first is the primary; an empty list restores the default one)
// and returns the previous ones.
std::vector<MonitorSetup> SetMonitors(std::vector<MonitorSetup> monitors);
// The monitor behind `monitor`; null for a handle of none.
const MonitorSetup* FindMonitor(HMONITOR monitor);

}  // namespace platform

// The monitor that shares the largest area with the window; when none does (or the window
// does not exist), the primary one with MONITOR_DEFAULTTOPRIMARY, else null.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// Fills `info` (its cbSize at least sizeof(MONITORINFO)). FALSE for a bad handle or size, or
// a monitor whose information cannot be read.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
