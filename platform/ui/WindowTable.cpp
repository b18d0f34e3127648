/*
 * Owns every window record in a map keyed by handle, issues handles from a counter that only
 * grows, and tracks the focus. Create links a child into its parent's list, and Destroy removes a
 * window and then, recursively, its children. Screen placement walks the parent chain through
 * ScreenRect and ClientOrigin until it reaches a window with no recorded parent.
 */
#include "platform/ui/WindowTable.h"

namespace platform {

namespace {

// Handles are multiples of this step, so a device context can be told from its window by
// the low bits (see DeviceContext.cpp).
constexpr std::uintptr_t kHandleStep = 4;

}  // namespace

WindowTable& WindowTable::Instance() {
    static WindowTable table;
    return table;
}

Window& WindowTable::Create(HWND parent, std::u16string className, int id, DWORD style, RECT rect) {
    // The first handle is 0x10004 and each later one is 4 more; since the counter never goes back,
    // a destroyed window's handle is never issued again.
    lastHandle_ += kHandleStep;
    const HWND handle = reinterpret_cast<HWND>(lastHandle_);
    auto window = std::make_unique<Window>(handle, parent, std::move(className), id, style, rect);
    Window& created = *window;
    windows_.emplace(handle, std::move(window));
    // A null or unknown parent leaves the window with no parent record, so its rectangle is taken
    // as screen coordinates.
    if (Window* owner = Find(parent)) {
        owner->AddChild(handle);
    }
    return created;
}

Window* WindowTable::Find(HWND handle) const {
    const auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : found->second.get();
}

void WindowTable::Destroy(HWND handle) {
    const auto found = windows_.find(handle);
    if (found == windows_.end()) {
        return;
    }
    // Ownership is taken out of the map before recursing, so the window's children list stays
    // alive while its children are destroyed, and the window can no longer be found meanwhile.
    const std::unique_ptr<Window> window = std::move(found->second);
    windows_.erase(found);
    for (HWND child : window->Children()) {
        Destroy(child);
    }
    if (focus_ == handle) {
        focus_ = nullptr;
    }
}

POINT WindowTable::ClientOrigin(const Window& window) const {
    const RECT rect = ScreenRect(window);
    const POINT offset = window.ClientOffset();
    return {rect.left + offset.x, rect.top + offset.y};
}

RECT WindowTable::ScreenRect(const Window& window) const {
    RECT rect = window.Rect();
    // Under a captioned parent at {100,100,400,300}, whose client origin is 103,126, a child at
    // {10,10,60,30} lands at {113,136,163,156}.
    if (const Window* parent = Find(window.Parent())) {
        const POINT origin = ClientOrigin(*parent);
        rect = {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x,
                rect.bottom + origin.y};
    }
    return rect;
}

}  // namespace platform
