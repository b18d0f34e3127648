/*
 * Runs modal dialogs through the window table: it builds the dialog and its controls from a
 * template and sends WM_INITDIALOG. It then loops, dispatching posted messages and asking the
 * installed DialogUser to act, until EndDialog stores a result. DialogWindows ties the windows to
 * the scope of the run, so every way out of RunModalDialog sends WM_DESTROY and WM_NCDESTROY and
 * removes the dialog. The installed user is one process-wide pointer, read again on each turn of
 * the loop.
 */
#include "platform/ui/ModalDialog.h"

#include <glog/logging.h>

#include <algorithm>

#include "platform/LastError.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Monitor.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowTable.h"

namespace platform {

namespace {

// A closed combo box shows one line: this high in pixels; the template's height is that of
// the dropped-down box.
constexpr LONG kComboFieldHeight = 21;

DialogUser*& InstalledUser() {
    static DialogUser* user = nullptr;
    return user;
}

// Integer centring in the owner's monitor work area: a 400-pixel width in an area from 0 to 1920
// starts at 760. A box larger than the area overhangs both edges.
RECT Centred(LONG width, LONG height, HWND owner) {
    const MonitorSetup* monitor = FindMonitor(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY));
    const RECT& area = monitor->workArea;
    const LONG left = area.left + (area.right - area.left - width) / 2;
    const LONG top = area.top + (area.bottom - area.top - height) / 2;
    return {left, top, left + width, top + height};
}

HWND CreateDialogWindow(const DialogTemplate& dialogTemplate, HWND owner) {
    const RECT client = DialogUnitsToPixels(dialogTemplate.rect);
    Window& dialog = WindowTable::Instance().Create(nullptr, u"#32770", dialogTemplate.id,
                                                    dialogTemplate.style, client);
    // The template gives the client area, so the frame is added around it: twice the side offset
    // to the width, and to the height the top offset plus one side's width below.
    const POINT frame = dialog.ClientOffset();
    const LONG width = client.right - client.left + 2 * frame.x;
    const LONG height = client.bottom - client.top + frame.y + frame.x;
    RECT rect{client.left, client.top, client.left + width, client.top + height};
    if ((dialogTemplate.style & DS_CENTER) != 0) {
        rect = Centred(width, height, owner);
    }
    dialog.SetRect(rect);
    dialog.SetText(dialogTemplate.title);
    return dialog.Handle();
}

void CreateControl(HWND dialog, const DialogItemTemplate& item) {
    RECT rect = DialogUnitsToPixels(item.rect);
    Window& control =
        WindowTable::Instance().Create(dialog, item.className, item.id, item.style, rect);
    // A template 150 pixels high becomes a dropped height of 150 and a window 21 high; a shorter
    // template keeps its own height.
    if (control.IsClass(u"COMBOBOX")) {
        control.SetDroppedHeight(rect.bottom - rect.top);
        rect.bottom = rect.top + std::min(kComboFieldHeight, rect.bottom - rect.top);
        control.SetRect(rect);
    }
    control.SetText(item.text);
}

// The control that WM_INITDIALOG proposes for the focus.
HWND FirstTabStop(HWND dialog) {
    const auto& table = WindowTable::Instance();
    for (HWND child : table.Find(dialog)->Children()) {
        const Window* control = table.Find(child);
        if ((control->Style() & WS_TABSTOP) != 0 && control->Enabled()) {
            return child;
        }
    }
    return nullptr;
}

void DispatchPostedMessages() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The windows of one modal run, destroyed with it.
class DialogWindows {
public:
    DialogWindows(const DialogTemplate& dialogTemplate, HWND owner, DialogProcedure& procedure)
        : dialog_(CreateDialogWindow(dialogTemplate, owner)) {
        for (const DialogItemTemplate& item : dialogTemplate.items) {
            CreateControl(dialog_, item);
        }
        WindowTable::Instance().Find(dialog_)->SetProcedure(&procedure);
    }
    DialogWindows(const DialogWindows&) = delete;
    DialogWindows& operator=(const DialogWindows&) = delete;

    ~DialogWindows() {
        // The destruction messages reach the procedure, which may throw; a destructor must not let
        // that escape, so the exception is logged and the window is removed either way.
        try {
            SendMessageW(dialog_, WM_DESTROY, 0, 0);
            SendMessageW(dialog_, WM_NCDESTROY, 0, 0);
        } catch (...) {
            LOG(ERROR) << "A dialog procedure failed while its dialog was destroyed";
        }
        WindowTable::Instance().Destroy(dialog_);
    }

    HWND Dialog() const { return dialog_; }
    const std::optional<INT_PTR>& EndResult() const {
        return WindowTable::Instance().Find(dialog_)->EndResult();
    }

private:
    const HWND dialog_;
};

void Initialise(HWND dialog, LPARAM initParam) {
    const HWND focus = FirstTabStop(dialog);
    const LRESULT setFocus =
        SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
    // A nonzero WM_INITDIALOG answer asks for the proposed control to get the focus; a zero answer
    // leaves the focus alone.
    if (setFocus != 0 && focus != nullptr) {
        SetFocus(focus);
    }
}

}  // namespace

DialogUser* SetDialogUser(DialogUser* user) {
    DialogUser* previous = InstalledUser();
    InstalledUser() = user;
    return previous;
}

INT_PTR RunModalDialog(const DialogTemplate& dialogTemplate, HWND owner, DialogProcedure& procedure,
                       LPARAM initParam) {
    // Without a user nothing could end the dialog, so the run fails before any window is created.
    if (InstalledUser() == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return -1;
    }
    const DialogWindows windows(dialogTemplate, owner, procedure);
    Initialise(windows.Dialog(), initParam);
    // Posted messages are drained first, since they may end the dialog, and only then is the user
    // asked to act. A user that declines, or one removed during the run, ends it with -1, and the
    // windows are still destroyed.
    while (!windows.EndResult()) {
        DispatchPostedMessages();
        DialogUser* user = InstalledUser();
        if (!windows.EndResult() && (user == nullptr || !user->Act(windows.Dialog()))) {
            return -1;
        }
    }
    return *windows.EndResult();
}

}  // namespace platform

BOOL EndDialog(HWND dialog, INT_PTR result) {
    platform::Window* record = platform::WindowTable::Instance().Find(dialog);
    if (record == nullptr || record->Procedure() == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only records the result; the modal loop sees it at its next check and returns it.
    record->SetEndResult(result);
    return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::u16string_view body = text == nullptr ? u"" : text;
    const std::u16string_view title = caption == nullptr ? u"" : caption;
    // The installed user chooses the answer; without one the box is only logged.
    if (platform::DialogUser* user = platform::InstalledUser()) {
        return user->AnswerMessageBox(owner, body, title, type);
    }
    LOG(WARNING) << "Message box without a display: " << platform::Utf16ToUtf8(title) << ": "
                 << platform::Utf16ToUtf8(body);
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}
