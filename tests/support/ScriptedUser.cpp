/*
 * Registers the object as the platform's dialog user and puts the previous one back on
 * destruction. Type, Pick, Click and the other builders only queue closures, so no window is
 * touched until the dialog code calls Act. Each call to Act records the dialog's title the first
 * time its handle is seen and runs exactly one queued step. Message boxes never block: each one is
 * recorded and answered at once.
 */
#include "tests/support/ScriptedUser.h"

#include <gtest/gtest.h>

#include "platform/ui/WindowApi.h"

namespace testsupport {

namespace {

// The control `id` of the dialog when it is there and enabled; a test failure when it is
// missing.
HWND EnabledControl(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) {
        ADD_FAILURE() << "the dialog has no control " << id;
        return nullptr;
    }
    // A disabled control answers nullptr without a failure, so the step does nothing.
    return IsWindowEnabled(control) ? control : nullptr;
}

void Notify(HWND dialog, int id, WORD code, HWND control) {
    // SendMessageW is synchronous, so the dialog procedure has handled the notification before the
    // step returns; wParam packs the id in its low word and the code in its high word.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                 reinterpret_cast<LPARAM>(control));
}

std::u16string TitleOf(HWND dialog) {
    // The extra character leaves room for the terminator; the string is then cut to the count
    // actually copied.
    std::u16string title(static_cast<std::size_t>(GetWindowTextLengthW(dialog)) + 1, u'\0');
    title.resize(static_cast<std::size_t>(
        GetWindowTextW(dialog, title.data(), static_cast<int>(title.size()))));
    return title;
}

}  // namespace

// The previous user is kept so that the destructor can restore it, which lets instances nest.
ScriptedUser::ScriptedUser() : previous_(platform::SetDialogUser(this)) {}

ScriptedUser::~ScriptedUser() {
    platform::SetDialogUser(previous_);
}

ScriptedUser& ScriptedUser::Add(Step step) {
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::Type(int id, std::u16string text) {
    return Add([id, text = std::move(text)](HWND dialog) {
        if (const HWND edit = EnabledControl(dialog, id)) {
            SetWindowTextW(edit, text.c_str());
            Notify(dialog, id, EN_UPDATE, edit);
            Notify(dialog, id, EN_CHANGE, edit);
        }
    });
}

ScriptedUser& ScriptedUser::Pick(int id, int index) {
    return Add([id, index](HWND dialog) {
        const HWND combo = EnabledControl(dialog, id);
        if (combo == nullptr) {
            return;
        }
        // The item count is read when the step runs, not when it is queued; for example, index 3
        // against three items is a failure.
        if (index < 0 || index >= SendMessageW(combo, CB_GETCOUNT, 0, 0)) {
            ADD_FAILURE() << "combo box " << id << " has no item " << index;
            return;
        }
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(dialog, id, CBN_SELCHANGE, combo);
    });
}

ScriptedUser& ScriptedUser::Click(int id) {
    return Add([id](HWND dialog) {
        if (const HWND button = EnabledControl(dialog, id)) {
            Notify(dialog, id, BN_CLICKED, button);
        }
    });
}

ScriptedUser& ScriptedUser::PressEscape() {
    // Uses GetDlgItem directly rather than EnabledControl, so the notification is sent even when
    // the Cancel button is missing or disabled.
    return Add(
        [](HWND dialog) { Notify(dialog, IDCANCEL, BN_CLICKED, GetDlgItem(dialog, IDCANCEL)); });
}

ScriptedUser& ScriptedUser::Close() {
    return Add([](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); });
}

ScriptedUser& ScriptedUser::Inspect(std::function<void(HWND dialog)> check) {
    return Add(std::move(check));
}

bool ScriptedUser::Act(HWND dialog) {
    // A title is recorded only when the handle changes, so consecutive turns on the same dialog
    // add a single title.
    if (dialog != lastDialog_) {
        lastDialog_ = dialog;
        titles_.push_back(TitleOf(dialog));
    }
    if (steps_.empty()) {
        ADD_FAILURE() << "the script ended while a dialog was still open";
        return false;
    }
    // The step is removed before it runs, so a nested modal dialog opened by the step calls Act
    // again and takes the next step rather than this one.
    const Step step = std::move(steps_.front());
    steps_.pop_front();
    step(dialog);
    return true;
}

int ScriptedUser::AnswerMessageBox(HWND owner, std::u16string_view text,
                                   std::u16string_view caption, UINT type) {
    messageBoxes_.push_back({owner, std::u16string(text), std::u16string(caption), type});
    return IDOK;
}

}  // namespace testsupport
