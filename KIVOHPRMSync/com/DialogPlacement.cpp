/*
 * Window geometry helpers for a dialog: DPI scale, monitor work area, fitting and clamping a
 * window rectangle, restoring a saved position, and recording how controls are anchored.
 * RestoredWindowRect combines them, parsing text saved as left,top,right,bottom,dpiPercent.
 */
#include "KIVOHPRMSync/com/DialogPlacement.h"

#include <algorithm>
#include <vector>

#include "CorvaneCommon/TextHelpers.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Monitor.h"

namespace {

constexpr int kDefaultDpi = 96;
constexpr std::size_t kSavedTokenCount = 5;

LONG Width(const RECT& rect) {
    return rect.right - rect.left;
}

LONG Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

bool Inside(const RECT& rect, const RECT& area) {
    return rect.left >= area.left && rect.right <= area.right && rect.top >= area.top &&
           rect.bottom <= area.bottom;
}

}  // namespace

// Averages the horizontal and vertical DPI and divides by 96, so 144 and 144 give 1.5.
double GetDpiScaleFactor(HWND window) {
    const HDC dc = GetDC(window);
    const int x = GetDeviceCaps(dc, LOGPIXELSX);
    const int y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return (x + y) * 0.5 / kDefaultDpi;
}

// Truncates, so 1.25 gives 125 and 1.249 gives 124.
LONG DpiPercent(double scaleFactor) {
    return static_cast<LONG>(scaleFactor * 100.0);
}

// A window on no monitor is measured against the primary one; nullopt when the monitor info call
// fails.
std::optional<RECT> MonitorWorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info)) {
        return std::nullopt;
    }
    return info.rcWork;
}

// Compares sizes only, so a fitting window may still lie partly outside the area.
bool FitsWorkArea(const RECT& window, const RECT& workArea) {
    return Height(window) <= Height(workArea) && Width(window) <= Width(workArea);
}

RECT ClampToWorkArea(const RECT& window, const RECT& workArea) {
    RECT clamped = window;
    clamped.left = std::max(clamped.left, workArea.left);
    clamped.top = std::max(clamped.top, workArea.top);
    clamped.right = std::min(clamped.right, workArea.right);
    clamped.bottom = std::min(clamped.bottom, workArea.bottom);
    return clamped;
}

// Needs exactly five comma-separated tokens, read as left, top, right, bottom and the DPI percent.
std::optional<SavedCoordinates> ParseSavedCoordinates(const CStdStr& text) {
    const std::vector<CStdStr> tokens = Tokenize(text, u",");
    if (tokens.size() != kSavedTokenCount) {
        return std::nullopt;
    }
    return SavedCoordinates{
        {StringToInt(tokens[0]), StringToInt(tokens[1]), StringToInt(tokens[2]),
         StringToInt(tokens[3])},
        StringToInt(tokens[4]),
    };
}

// A window too big for the work area is clamped, but unparsable saved text still yields nullopt.
// Saved coordinates replace a fitting window only when they lie wholly inside the work area. For
// example, "10,10,410,310,100" at 100% in a 1920x1040 work area gives that rect. Nullopt also
// means the result equals the window.
std::optional<RECT> RestoredWindowRect(const RECT& window, const std::optional<RECT>& workArea,
                                       const CStdStr& savedCoordinates, LONG dpiPercent) {
    const bool fits = !workArea || FitsWorkArea(window, *workArea);
    RECT placed = window;
    if (!fits) {
        placed = ClampToWorkArea(window, *workArea);
    }
    const std::optional<SavedCoordinates> saved = ParseSavedCoordinates(savedCoordinates);
    if (!saved) {
        return std::nullopt;
    }
    if (fits && workArea && Inside(saved->rect, *workArea)) {
        placed = saved->rect;
    }
    // Pixels saved at another DPI would place the dialog wrongly.
    if (saved->dpiPercent != dpiPercent || placed == window) {
        return std::nullopt;
    }
    return placed;
}

// Keeps the top-left corner and shrinks each side to the work area's size; nullopt when the window
// already fits.
std::optional<RECT> FittedWindowRect(const RECT& window, const RECT& workArea) {
    if (FitsWorkArea(window, workArea)) {
        return std::nullopt;
    }
    const LONG width = std::min(Width(window), Width(workArea));
    const LONG height = std::min(Height(window), Height(workArea));
    return RECT{window.left, window.top, window.left + width, window.top + height};
}

// Only controls anchored bottom, right or unmeasured get an anchor. The margins are zero where the
// flag is absent; a control whose right edge is at 480 in a client 500 wide gets a right margin of
// 20.
std::optional<ControlAnchor> MakeControlAnchor(HWND control, DWORD flags, const RECT& controlRect,
                                               const RECT& client) {
    if ((flags & (AnchorBottom | AnchorRight | AnchorUnmeasured)) == 0) {
        return std::nullopt;
    }
    return ControlAnchor{
        control,
        flags,
        (flags & AnchorTop) != 0 ? controlRect.top : 0,
        (flags & AnchorLeft) != 0 ? controlRect.left : 0,
        (flags & AnchorRight) != 0 ? client.right - controlRect.right : 0,
        (flags & AnchorBottom) != 0 ? client.bottom - controlRect.bottom : 0,
    };
}
