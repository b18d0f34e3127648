/*
 * Answers the combo-box messages by reading and changing the item list and selection kept on the
 * window record. ComboBoxMessage sends each message to a small helper, and every index is checked
 * against the list before it is used.
 */
#include "platform/ui/ComboBox.h"

#include <algorithm>

#include "platform/ui/WindowTable.h"

namespace platform {

namespace {

bool ValidIndex(Window& combo, WPARAM index) {
    // WPARAM is unsigned, so an index of -1 wraps to a huge value and fails this test like any
    // index past the end.
    return index < combo.Items().size();
}

LRESULT AddString(Window& combo, LPARAM text) {
    const auto* chars = reinterpret_cast<const char16_t*>(text);
    // A null text adds an empty item rather than failing; the answer is the new zero-based index,
    // so the first add answers 0.
    combo.Items().emplace_back(chars == nullptr ? u"" : chars);
    return static_cast<LRESULT>(combo.Items().size() - 1);
}

LRESULT SetSelection(Window& combo, WPARAM index) {
    // A bad index clears the selection, and the answer is read back from the record, which then
    // gives CB_ERR.
    combo.SetSelection(ValidIndex(combo, index) ? static_cast<LRESULT>(index) : CB_ERR);
    return combo.Selection();
}

LRESULT ItemText(Window& combo, WPARAM index, LPARAM buffer) {
    if (!ValidIndex(combo, index) || buffer == 0) {
        return CB_ERR;
    }
    const std::u16string& text = combo.Items()[index];
    auto* out = reinterpret_cast<char16_t*>(buffer);
    *std::ranges::copy(text, out).out = u'\0';
    return static_cast<LRESULT>(text.size());
}

LRESULT DroppedRect(Window& combo, LPARAM out) {
    if (out == 0) {
        return FALSE;
    }
    RECT rect = WindowTable::Instance().ScreenRect(combo);
    // Keeps the top and width of the closed box and extends it down by the dropped height stored
    // when the control was created.
    rect.bottom = rect.top + combo.DroppedHeight();
    *reinterpret_cast<RECT*>(out) = rect;
    return TRUE;
}

}  // namespace

LRESULT ComboBoxMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case CB_ADDSTRING:
            return AddString(combo, lParam);
        case CB_GETCOUNT:
            return static_cast<LRESULT>(combo.Items().size());
        case CB_GETCURSEL:
            return combo.Selection();
        case CB_SETCURSEL:
            return SetSelection(combo, wParam);
        case CB_GETLBTEXTLEN:
            return ValidIndex(combo, wParam) ? static_cast<LRESULT>(combo.Items()[wParam].size())
                                             : CB_ERR;
        case CB_GETLBTEXT:
            return ItemText(combo, wParam, lParam);
        case CB_GETDROPPEDCONTROLRECT:
            return DroppedRect(combo, lParam);
        default:
            return 0;
    }
}

}  // namespace platform
