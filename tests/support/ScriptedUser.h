#pragma once
// A user at the display for tests, installed for the life of the object: it acts on the
// modal dialogs that run by a script, one step per turn, the steps taken in order over
// however many dialogs run, and records the message boxes it is shown, answering IDOK.
// A step that cannot be taken (no such control, no such item) is a test failure, and so is a
// script that ends while a dialog is still open (the run then answers -1).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ModalDialog.h"

namespace testsupport {

struct RecordedMessageBox {
    HWND owner;
    std::u16string text;
    std::u16string caption;
    UINT type;
};

class ScriptedUser final : public platform::DialogUser {
public:
    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // Replaces the text of edit control `id` and notifies the dialog (EN_UPDATE, then
    // EN_CHANGE); nothing when the control is disabled.
    ScriptedUser& Type(int id, std::u16string text);
    // Selects item `index` of combo box `id` and notifies the dialog (CBN_SELCHANGE); nothing
    // when the control is disabled.
    ScriptedUser& Pick(int id, int index);
    // Clicks button `id` (BN_CLICKED); nothing when it is disabled.
    ScriptedUser& Click(int id);
    // The Escape key: WM_COMMAND IDCANCEL, as the dialog manager sends it.
    ScriptedUser& PressEscape();
    // The close box or the system menu's Close: WM_CLOSE.
    ScriptedUser& Close();
    // Runs `check` on the dialog (the step changes nothing).
    ScriptedUser& Inspect(std::function<void(HWND dialog)> check);

    std::size_t StepsLeft() const { return steps_.size(); }
    // The title of each dialog handed to the user, in order, as it was on its first turn.
    const std::vector<std::u16string>& DialogTitles() const { return titles_; }
    const std::vector<RecordedMessageBox>& MessageBoxes() const { return messageBoxes_; }

    bool Act(HWND dialog) override;
    int AnswerMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption,
                         UINT type) override;

private:
    using Step = std::function<void(HWND dialog)>;

    ScriptedUser& Add(Step step);

    platform::DialogUser* previous_;
    std::deque<Step> steps_;
    HWND lastDialog_ = nullptr;
    std::vector<std::u16string> titles_;
    std::vector<RecordedMessageBox> messageBoxes_;
};

}  // namespace testsupport
