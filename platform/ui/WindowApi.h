#pragma once
// The window functions over the window records. A call with a handle of no window fails
// (FALSE, 0 or null) with the last error ERROR_INVALID_WINDOW_HANDLE.

#include "platform/ui/WindowTypes.h"

BOOL IsWindow(HWND window);
// The first child of the dialog with that id; null when there is none.
HWND GetDlgItem(HWND dialog, int id);
// There is no display, so no window is ever active: null.
HWND GetActiveWindow();

// Copies the text into `buffer`, cut to size - 1 characters and a NUL; the count copied.
int GetWindowTextW(HWND window, LPWSTR buffer, int size);
int GetWindowTextLengthW(HWND window);
// A null text empties the window's text.
BOOL SetWindowTextW(HWND window, LPCWSTR text);

// Enables or disables the window; nonzero when it was disabled before.
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
// Gives the window the keyboard focus; the window that had it (null for a bad handle).
HWND SetFocus(HWND window);
HWND GetFocus();

// The window's rectangle in screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
// The client area: 0, 0, its width and its height.
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
// Places and sizes the window: a child in its parent's client coordinates, another window
// in screen coordinates; SWP_NOMOVE and SWP_NOSIZE keep those. Negative sizes become 0.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// SetWindowPos without a Z order; there is nothing to repaint.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Hands the message to the window: a dialog's procedure, then the default handling (WM_CLOSE
// becomes WM_COMMAND IDCANCEL); a combo box's messages; 0 for anything else.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
