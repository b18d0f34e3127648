#pragma once
// The messages of a combo box (class "COMBOBOX"): a list that keeps the order items are added
// in (no sorting) and at most one selected item.

#include "platform/ui/Window.h"

namespace platform {

// CB_ADDSTRING (lParam: the text) appends and answers the new index; CB_GETCOUNT;
// CB_GETCURSEL (CB_ERR when nothing is selected); CB_SETCURSEL selects the index in wParam,
// or nothing (answering CB_ERR) for an index outside the list; CB_GETLBTEXTLEN and
// CB_GETLBTEXT (lParam: a buffer of the length plus one) answer CB_ERR for a bad index;
// CB_GETDROPPEDCONTROLRECT (lParam: a RECT) gives the screen rectangle of the dropped-down
// box. Other messages answer 0.
LRESULT ComboBoxMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
