#pragma once
// Where a dialog of the program opens and how its controls are anchored: functions over
// rectangles, the DPI and the saved-coordinates text, and the few that read them from the
// windows. The dialog base (LSDialogBase.h) runs them when it initialises.
//
// Saved coordinates are a text of five decimal integers separated by ",": left, top, right,
// bottom (screen pixels) and the DPI percentage at which they were saved.

#include <optional>

#include "CorvaneCommon/CStdStr.h"
#include "platform/WinTypes.h"
#include "platform/ui/WindowTypes.h"

// What a control keeps when its dialog is resized.
enum AnchorFlags : DWORD {
    AnchorTop = 0x01,           // its top edge
    AnchorBottom = 0x02,        // its bottom margin
    AnchorLeft = 0x04,          // its left edge
    AnchorRight = 0x08,         // its right margin
    AnchorDroppedCombo = 0x10,  // a combo box, measured by its dropped-down rectangle
    AnchorUnmeasured = 0x20,    // anchored without a measured edge
};

// One anchored control, in dialog client coordinates.
struct ControlAnchor {
    HWND hwnd;
    DWORD flags;
    LONG top;
    LONG left;
    LONG rightMargin;
    LONG bottomMargin;

    bool operator==(const ControlAnchor&) const = default;
};

struct SavedCoordinates {
    RECT rect;
    LONG dpiPercent;
};

// The window's DPI over 96: (LOGPIXELSX + LOGPIXELSY) / 2 / 96 of its device context.
double GetDpiScaleFactor(HWND window);
// A scale factor as a percentage, truncated toward zero (1.25 gives 125).
LONG DpiPercent(double scaleFactor);

// The work area of the monitor nearest the window (the primary one when none is near);
// nullopt when the monitor's information cannot be read.
std::optional<RECT> MonitorWorkArea(HWND window);
// The window is no wider and no higher than the work area (its place does not matter).
bool FitsWorkArea(const RECT& window, const RECT& workArea);
// The rectangle with each edge moved inside the work area.
RECT ClampToWorkArea(const RECT& window, const RECT& workArea);

// Five tokens of the text cut at ",": a number each (a token that is not one reads as 0).
// nullopt for any other count of non-empty tokens.
std::optional<SavedCoordinates> ParseSavedCoordinates(const CStdStr& text);

// The rectangle the window takes when the dialog initialises, or nullopt to leave it where it
// is. Only saved coordinates at `dpiPercent` move it: to the saved rectangle when that lies
// inside the work area and the window fits into it, else, when the window does not fit, to
// the window clamped to the work area. Without a work area nothing is clamped or restored.
std::optional<RECT> RestoredWindowRect(const RECT& window, const std::optional<RECT>& workArea,
                                       const CStdStr& savedCoordinates, LONG dpiPercent);

// The window shrunk to the work area's width and height, keeping its top-left corner;
// nullopt when it fits already.
std::optional<RECT> FittedWindowRect(const RECT& window, const RECT& workArea);

// The anchor of a control at `controlRect` in a dialog whose client rectangle is `client`
// (both in client coordinates); nullopt unless the flags hold AnchorBottom, AnchorRight or
// AnchorUnmeasured. Edges and margins that the flags do not keep are 0.
std::optional<ControlAnchor> MakeControlAnchor(HWND control, DWORD flags, const RECT& controlRect,
                                               const RECT& client);
