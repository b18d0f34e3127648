#pragma once
// ATL's dialog classes. A dialog class T derives from CDialogImpl<T>, names its template with
// `enum { IDD = <template id> };` and handles its messages in a message map (MessageMap.h).
// DoModal runs it: the dialog's window is m_hWnd from the first message (WM_INITDIALOG) until
// WM_NCDESTROY, after which OnFinalMessage is called.

#include "platform/ui/CWindow.h"
#include "platform/ui/DialogProcedure.h"
#include "platform/ui/MessageMap.h"

namespace ATL {

class CDialogImplBase : public CWindow, public CMessageMap, private platform::DialogProcedure {
public:
    CDialogImplBase() = default;
    CDialogImplBase(const CDialogImplBase&) = delete;
    CDialogImplBase& operator=(const CDialogImplBase&) = delete;
    virtual ~CDialogImplBase() = default;

    // Called with the window after its last message; does nothing.
    virtual void OnFinalMessage(HWND window);

    // Ends the running dialog with `result` (DoModal's answer).
    BOOL EndDialog(int result);

protected:
    // The modal run of dialog template `templateId` (platform::RunModalDialog); -1 when the
    // dialog already runs or there is no such template (last error
    // ERROR_RESOURCE_NAME_NOT_FOUND).
    INT_PTR RunModal(WORD templateId, HWND owner, LPARAM initParam);

private:
    bool DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT& result) override;
};

template <class T>
class CDialogImpl : public CDialogImplBase {
public:
    // The dialog's answer (EndDialog's result), or -1 when it could not run.
    INT_PTR DoModal(HWND owner = ::GetActiveWindow(), LPARAM initParam = 0) {
        return RunModal(T::IDD, owner, initParam);
    }
};

}  // namespace ATL
