/*
 * Builds, for a given id, the dialog template that the dialog and window-system tests register.
 * Rectangles are x, y, width and height in dialog units, which the window system turns into
 * pixels; the edit is the first control with WS_TABSTOP and so takes the initial focus.
 */
#pragma once
// A small dialog for the window-system tests: a name edit (10), a drop-down list (11), OK
// (disabled) and Cancel.

#include "platform/ui/DialogTemplate.h"

namespace uitest {

constexpr int kNameEdit = 10;
constexpr int kTypeCombo = 11;

// The label's id -1 lets GetDlgItem find it, the combo's height of 60 sizes its dropped list, and
// OK starts disabled until a dialog enables it.
inline platform::DialogTemplate TestTemplate(WORD id) {
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    return {id,
            u"Test dialog",
            {0, 0, 200, 100},
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
            {u"MS Shell Dlg"},
            {{u"STATIC", -1, u"Name:", {7, 18, 68, 8}, child | WS_GROUP},
             {u"EDIT", kNameEdit, u"", {70, 10, 100, 14}, child | WS_BORDER | WS_TABSTOP},
             {u"COMBOBOX",
              kTypeCombo,
              u"",
              {70, 30, 100, 60},
              child | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
             {u"BUTTON",
              IDOK,
              u"OK",
              {90, 80, 50, 14},
              child | WS_DISABLED | WS_TABSTOP | BS_DEFPUSHBUTTON},
             {u"BUTTON", IDCANCEL, u"Cancel", {144, 80, 50, 14}, child | WS_TABSTOP}}};
}

}  // namespace uitest
