#pragma once
// Device contexts, only to read the DPI of a window's monitor. A window's device context
// stands for the window itself: getting one allocates nothing and releasing it frees nothing.

#include "platform/ui/WindowTypes.h"

struct HDC__;
using HDC = HDC__*;

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// The device context of the window, or of the screen for null; null for a handle of no
// window.
HDC GetDC(HWND window);
// 1 when `dc` is the window's device context, else 0.
int ReleaseDC(HWND window, HDC dc);
// LOGPIXELSX and LOGPIXELSY: the horizontal and vertical DPI of the monitor of the window
// (MonitorFromWindow with MONITOR_DEFAULTTOPRIMARY; the primary one for the screen). 0 for
// other indexes and bad contexts.
int GetDeviceCaps(HDC dc, int index);
