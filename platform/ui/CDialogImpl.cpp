/*
 * RunModal looks up the template and hands this object to the modal loop as its dialog procedure;
 * DialogMessage then routes each message to the message map while it tracks the window handle.
 */
#include "platform/ui/CDialogImpl.h"

#include "platform/LastError.h"
#include "platform/ui/ModalDialog.h"

namespace ATL {

void CDialogImplBase::OnFinalMessage(HWND) {}

BOOL CDialogImplBase::EndDialog(int result) {
    return ::EndDialog(m_hWnd, result);
}

INT_PTR CDialogImplBase::RunModal(WORD templateId, HWND owner, LPARAM initParam) {
    // A non-null m_hWnd means this object is already bound to a window, normally a dialog still
    // running, so a second run is refused.
    if (m_hWnd != nullptr) {
        return -1;
    }
    const auto dialogTemplate = platform::FindDialogTemplate(templateId);
    if (!dialogTemplate) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    return platform::RunModalDialog(*dialogTemplate, owner, *this, initParam);
}

bool CDialogImplBase::DialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT& result) {
    if (m_hWnd == nullptr) {
        m_hWnd = dialog;
    }
    const BOOL handled = ProcessWindowMessage(dialog, message, wParam, lParam, result, 0);
    // The message map still sees WM_NCDESTROY with m_hWnd set; the handle is cleared and
    // OnFinalMessage called only after that.
    if (message == WM_NCDESTROY) {
        m_hWnd = nullptr;
        OnFinalMessage(dialog);
    }
    return handled != FALSE;
}

}  // namespace ATL
