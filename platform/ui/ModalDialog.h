#pragma once
// Modal dialogs and message boxes. There is no display: a dialog runs, and a message box is
// answered, only by the user that the program or a test installs. Without one a dialog does
// not run (-1) and a message box's text goes to the log.

#include <string_view>

#include "platform/ui/DialogProcedure.h"
#include "platform/ui/DialogTemplate.h"

namespace platform {

class DialogUser {
public:
    // Takes the user's next action on the running modal dialog; false when the user has none
    // left.
    virtual bool Act(HWND dialog) = 0;
    // The button that the user presses in a message box.
    virtual int AnswerMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                                 UINT type) = 0;

protected:
    ~DialogUser() = default;
};

// Installs the user (null: none) and returns the previous one.
DialogUser* SetDialogUser(DialogUser* user);

// Runs the dialog of the template modally. Creates the dialog (with DS_CENTER centred in the
// work area of the owner's monitor, else at the template's place on the screen) and its
// controls, sends WM_INITDIALOG (wParam: the first enabled control with WS_TABSTOP, which
// gets the focus when the answer is nonzero; lParam: `initParam`), then, until EndDialog,
// dispatches the thread's posted messages and lets the user act. Answers the result given to
// EndDialog; -1 when no user is installed (nothing is created; last error ERROR_NOT_SUPPORTED)
// or the user stops acting while the dialog is open. The windows are destroyed before it
// returns, also when the procedure throws: WM_DESTROY and WM_NCDESTROY go to the procedure
// first.
INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, DialogProcedure& procedure,
                       LPARAM initParam);

}  // namespace platform

// Ends the running modal dialog with `result` once its current message is handled. FALSE for
// a window that is not a dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);

// The button that the installed user presses; without a user the text is logged and the
// answer is 0 (last error ERROR_NOT_SUPPORTED).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
