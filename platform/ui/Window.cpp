/*
 * Holds one window's record. The only computed parts are a class match that ignores ASCII case,
 * and the client area, which is inset by a fixed border and caption bar when both WS_CAPTION bits
 * are set.
 */
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

namespace {

// The frame of a captioned window, in pixels: a border on every side and the caption bar.
constexpr LONG kFrameBorder = 3;
constexpr LONG kCaptionHeight = 23;

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

}  // namespace

Window::Window(HWND handle, HWND parent, std::u16string className, int id, DWORD style, RECT rect)
    : handle_(handle),
      parent_(parent),
      className_(std::move(className)),
      id_(id),
      style_(style),
      enabled_((style & WS_DISABLED) == 0),
      rect_(rect) {}

// The lengths must match too; only A to Z are folded, so other letters compare exactly.
bool Window::IsClass(std::u16string_view name) const {
    return std::ranges::equal(
        className_, name, [](char16_t a, char16_t b) { return AsciiLower(a) == AsciiLower(b); });
}

POINT Window::ClientOffset() const {
    // Both caption bits must be set; WS_BORDER alone leaves the window all client area.
    if ((style_ & WS_CAPTION) != WS_CAPTION) {
        return {0, 0};
    }
    return {kFrameBorder, kFrameBorder + kCaptionHeight};
}

RECT Window::ClientRect() const {
    const POINT offset = ClientOffset();
    const LONG width = rect_.right - rect_.left - 2 * offset.x;
    // The caption sits on top and one border below, so a 300 by 200 captioned window has a client
    // area of 294 by 171; a window smaller than its frame gets 0, never a negative size.
    const LONG height = rect_.bottom - rect_.top - offset.y - offset.x;
    return {0, 0, std::max<LONG>(width, 0), std::max<LONG>(height, 0)};
}

}  // namespace platform
