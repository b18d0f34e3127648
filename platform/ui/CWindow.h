/*
 * Wraps a bare window handle and gives the window functions as members, each passing m_hWnd as the
 * first argument. The wrapper owns nothing: copying or assigning it copies only the handle, and
 * destroying it leaves the window alone.
 */
#pragma once
// ATL's window wrapper: a window handle and the window functions on it.

#include "platform/ui/WindowApi.h"

namespace ATL {

class CWindow {
public:
    // Implicit, as in ATL, so a handle converts to a CWindow here and back again through operator
    // HWND.
    CWindow(HWND window = nullptr) : m_hWnd(window) {}  // NOLINT: converts like ATL's
    CWindow& operator=(HWND window) {
        m_hWnd = window;
        return *this;
    }
    operator HWND() const { return m_hWnd; }

    // Nothing checks m_hWnd first: with a null or stale handle, each call goes to the window
    // function as it is and answers as that function does.
    BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

    int GetWindowText(LPWSTR buffer, int size) const {
        return ::GetWindowTextW(m_hWnd, buffer, size);
    }
    int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
    BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }

    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    HWND SetFocus() { return ::SetFocus(m_hWnd); }

    BOOL GetWindowRect(RECT* rect) const { return ::GetWindowRect(m_hWnd, rect); }
    BOOL GetClientRect(RECT* rect) const { return ::GetClientRect(m_hWnd, rect); }
    BOOL ScreenToClient(POINT* point) const { return ::ScreenToClient(m_hWnd, point); }
    // Both corners.
    BOOL ScreenToClient(RECT* rect) const {
        // Each corner is converted on its own, and the rectangle is written only after both
        // succeed, so a failure leaves it unchanged.
        POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
        if (!ScreenToClient(&corners[0]) || !ScreenToClient(&corners[1])) {
            return FALSE;
        }
        *rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        return TRUE;
    }
    BOOL SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags);
    }
    // Takes left, top, right and bottom and passes width and height: {10, 20, 110, 70} becomes x
    // 10, y 20, cx 100, cy 50.
    BOOL SetWindowPos(HWND insertAfter, const RECT* rect, UINT flags) {
        return ::SetWindowPos(m_hWnd, insertAfter, rect->left, rect->top, rect->right - rect->left,
                              rect->bottom - rect->top, flags);
    }
    BOOL MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
        return ::MoveWindow(m_hWnd, x, y, width, height, repaint);
    }
    BOOL MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
        return ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left,
                            rect->bottom - rect->top, repaint);
    }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }

    // Public, as in ATL; CDialogImplBase sets it on the dialog's first message and clears it at
    // WM_NCDESTROY.
    HWND m_hWnd;
};

}  // namespace ATL
