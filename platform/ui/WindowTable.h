#pragma once
// The process's windows by handle, and the window that has the keyboard focus. Handles are
// numbers that are never reused, so a handle of a destroyed window finds nothing. The window
// system serves one thread, the host's; its calls take no locks.

#include <map>
#include <memory>

#include "platform/ui/Window.h"

namespace platform {

class WindowTable {
public:
    static WindowTable& Instance();

    // A new window with a new handle; a child is added to its parent's children.
    Window& Create(HWND parent, std::u16string className, int id, DWORD style, RECT rect);
    // The window of `handle`; null for null or a handle of no window (any more).
    Window* Find(HWND handle) const;
    // Removes the window and its children; the focus goes when it was on one of them.
    void Destroy(HWND handle);

    HWND Focus() const { return focus_; }
    void SetFocus(HWND handle) { focus_ = handle; }

    // The window's rectangle and the origin of its client area in screen coordinates.
    RECT ScreenRect(const Window& window) const;
    POINT ClientOrigin(const Window& window) const;

private:
    std::map<HWND, std::unique_ptr<Window>> windows_;
    std::uintptr_t lastHandle_ = 0x10000;
    HWND focus_ = nullptr;
};

}  // namespace platform
