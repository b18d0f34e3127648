#pragma once
// One window as a record: class, id, style, text, place and size, enabled state, children,
// a combo box's items and selection, and for a dialog its procedure and end result.
//
// A top-level window's rectangle is in screen coordinates, a child's in its parent's client
// coordinates. A window with a caption has a fixed frame around its client area; other
// windows are all client area.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WindowTypes.h"

namespace platform {

class DialogProcedure;

class Window {
public:
    Window(HWND handle, HWND parent, std::u16string className, int id, DWORD style, RECT rect);

    HWND Handle() const { return handle_; }
    HWND Parent() const { return parent_; }
    const std::u16string& ClassName() const { return className_; }
    // Whether the class is `name`, compared without regard to ASCII case.
    bool IsClass(std::u16string_view name) const;
    int Id() const { return id_; }
    DWORD Style() const { return style_; }

    const std::u16string& Text() const { return text_; }
    void SetText(std::u16string text) { text_ = std::move(text); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    RECT Rect() const { return rect_; }
    void SetRect(const RECT& rect) { rect_ = rect; }
    // The client area's size and its offset inside the window.
    RECT ClientRect() const;
    POINT ClientOffset() const;

    const std::vector<HWND>& Children() const { return children_; }
    void AddChild(HWND child) { children_.push_back(child); }

    // A combo box's list: its height when dropped down, its items and the selected index
    // (CB_ERR when none).
    LONG DroppedHeight() const { return droppedHeight_; }
    void SetDroppedHeight(LONG height) { droppedHeight_ = height; }
    std::vector<std::u16string>& Items() { return items_; }
    LRESULT Selection() const { return selection_; }
    void SetSelection(LRESULT index) { selection_ = index; }

    // A dialog's procedure (null for other windows) and the result EndDialog gave it.
    DialogProcedure* Procedure() const { return procedure_; }
    void SetProcedure(DialogProcedure* procedure) { procedure_ = procedure; }
    const std::optional<INT_PTR>& EndResult() const { return endResult_; }
    void SetEndResult(INT_PTR result) { endResult_ = result; }

private:
    HWND handle_;
    HWND parent_;
    std::u16string className_;
    int id_;
    DWORD style_;
    std::u16string text_;
    bool enabled_;
    RECT rect_;
    std::vector<HWND> children_;
    LONG droppedHeight_ = 0;
    std::vector<std::u16string> items_;
    LRESULT selection_ = CB_ERR;
    DialogProcedure* procedure_ = nullptr;
    std::optional<INT_PTR> endResult_;
};

}  // namespace platform
