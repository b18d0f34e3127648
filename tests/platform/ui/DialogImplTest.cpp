/*
 * Runs ATL::CDialogImpl dialogs through the platform's modal loop. The fixture registers the
 * shared template under id 900 before each test; a ScriptedUser created before DoModal queues
 * steps that run as the user's turns while the dialog is open, and without one DoModal refuses to
 * run. TestDialog records each message it receives and what OK read, so the tests can check
 * results, focus, the teardown order, exceptions and posted tasks; the last two check MessageBoxW
 * with and without a user.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/system/ThreadMessageQueue.h"
#include "platform/ui/CDialogImpl.h"
#include "platform/ui/ModalDialog.h"
#include "tests/platform/ui/TestTemplate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedUser.h"

namespace {

using testsupport::ScriptedUser;
using uitest::kNameEdit;
using uitest::kTypeCombo;

constexpr WORD kTestDialogId = 900;

// A dialog on the ATL classes: a name and a choice; OK is enabled once both are given.
class TestDialog : public ATL::CDialogImpl<TestDialog> {
public:
    enum { IDD = kTestDialogId };

    // seen is filled ahead of every handler, so it lists each message that reaches the map,
    // handled or not, through WM_NCDESTROY.
    BEGIN_MSG_MAP(TestDialog)
    seen.push_back(uMsg);
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDOK, BN_CLICKED, OnOk)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    COMMAND_HANDLER(kNameEdit, EN_UPDATE, OnChanged)
    COMMAND_HANDLER(kTypeCombo, CBN_SELCHANGE, OnChanged)
    END_MSG_MAP()

    void OnFinalMessage(HWND window) override { finalWindow = window; }

    // Added to the combo box in this order during WM_INITDIALOG; the list is unsorted, so index 2
    // is File.
    std::vector<std::u16string> items{u"Folder", u"Box", u"File"};
    // What WM_INITDIALOG answers; with FALSE the handler puts the focus into the combo box.
    LRESULT initAnswer = TRUE;
    // EndDialog's result from WM_INITDIALOG, when set.
    int endInInit = 0;

    std::vector<UINT> seen;
    // Copied during WM_INITDIALOG because m_hWnd is cleared once the run ends.
    HWND window = nullptr;
    HWND finalWindow = nullptr;
    std::u16string name;
    LRESULT choice = CB_ERR;

private:
    // EndDialog is called before the answer is returned, so the run can end without the user
    // getting a turn.
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        window = m_hWnd;
        ATL::CWindow combo = GetDlgItem(kTypeCombo);
        for (const auto& item : items) {
            combo.SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
        }
        if (endInInit != 0) {
            EndDialog(endInInit);
        }
        if (initAnswer == FALSE) {
            combo.SetFocus();
        }
        return initAnswer;
    }

    // Both values are read before EndDialog, while the controls exist; cancelling leaves name
    // empty and choice CB_ERR.
    LRESULT OnOk(WORD, WORD, HWND, BOOL&) {
        name = Text();
        choice = ATL::CWindow(GetDlgItem(kTypeCombo)).SendMessage(CB_GETCURSEL);
        EndDialog(IDOK);
        return 0;
    }

    LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
        EndDialog(IDCANCEL);
        return 0;
    }

    // Runs on each edit update and combo selection change; OK is enabled only when the name is
    // non-empty and an item is selected. The text boom throws instead, so an exception can be seen
    // leaving DoModal.
    LRESULT OnChanged(WORD, WORD, HWND, BOOL&) {
        if (Text() == u"boom") {
            throw std::runtime_error("handler failed");
        }
        const bool chosen =
            ATL::CWindow(GetDlgItem(kTypeCombo)).SendMessage(CB_GETCURSEL) != CB_ERR;
        ATL::CWindow(GetDlgItem(IDOK)).EnableWindow(!Text().empty() && chosen);
        return 0;
    }

    // Reads into a 64-unit buffer and takes the returned count as the length, so a longer name
    // comes back cut.
    std::u16string Text() const {
        char16_t buffer[64];
        ATL::CWindow edit = GetDlgItem(kNameEdit);
        return {buffer, static_cast<std::size_t>(edit.GetWindowText(buffer, 64))};
    }
};

// A dialog class whose template does not exist.
class MissingDialog : public ATL::CDialogImpl<MissingDialog> {
public:
    enum { IDD = 901 };
    BEGIN_MSG_MAP(MissingDialog)
    END_MSG_MAP()
};

// Sizes the string from CB_GETLBTEXTLEN, then lets CB_GETLBTEXT fill it.
std::u16string ItemText(HWND combo, int index) {
    std::u16string text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)),
                        u'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return text;
}

class DialogImplTest : public ::testing::Test {
protected:
    void SetUp() override { platform::AddDialogTemplate(uitest::TestTemplate(kTestDialogId)); }
};

// No ScriptedUser exists, so DoModal returns -1 with ERROR_NOT_SUPPORTED before any window is
// made.
TEST_F(DialogImplTest, WithoutAUserTheDialogDoesNotRun) {
    TestDialog dialog;
    EXPECT_EQ(GetActiveWindow(), nullptr);
    SetLastError(0);
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(dialog.seen.empty()) << "no window was made, no message sent";
}

// The queued Close stays unused because the run fails before the user's first turn.
TEST_F(DialogImplTest, AMissingTemplateDoesNotRun) {
    ScriptedUser user;
    user.Close();
    MissingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(user.StepsLeft(), 1u);
}

// WM_INITDIALOG answers TRUE, so focus goes to the first tab stop, the name edit; OK starts
// disabled as the template says.
TEST_F(DialogImplTest, InitialisationSeesTheControlsOfTheTemplate) {
    ScriptedUser user;
    TestDialog dialog;
    user.Inspect([&](HWND window) {
            EXPECT_EQ(window, dialog.m_hWnd);
            const HWND combo = GetDlgItem(window, kTypeCombo);
            ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
            EXPECT_EQ(ItemText(combo, 2), u"File");
            EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
            EXPECT_EQ(GetFocus(), GetDlgItem(window, kNameEdit)) << "the first tab stop";
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK)));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDCANCEL)));
        })
        .Click(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(user.DialogTitles(), std::vector<std::u16string>{u"Test dialog"});
    EXPECT_EQ(dialog.seen.front(), WM_INITDIALOG);
}

TEST_F(DialogImplTest, AnInitialisationThatSetsTheFocusKeepsIt) {
    ScriptedUser user;
    TestDialog dialog;
    dialog.initAnswer = FALSE;
    user.Inspect([](HWND window) { EXPECT_EQ(GetFocus(), GetDlgItem(window, kTypeCombo)); })
        .Close();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// The first click does nothing because OK is disabled; typing alone does not enable it since
// nothing is picked, so the second click is ignored too. Picking item 2 enables OK, the third
// click ends the run with IDOK, and the final Close is left over.
TEST_F(DialogImplTest, OkConfirmsOnceEnabledByTheUsersInput) {
    ScriptedUser user;
    TestDialog dialog;
    user.Click(IDOK)
        .Type(kNameEdit, u"Reports")
        .Click(IDOK)
        .Inspect([](HWND window) {
            EXPECT_TRUE(IsWindow(window)) << "OK was disabled: the dialog still runs";
        })
        .Pick(kTypeCombo, 2)
        .Inspect([](HWND window) { EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDOK))); })
        .Click(IDOK)
        .Close();
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.name, u"Reports");
    EXPECT_EQ(dialog.choice, 2);
    EXPECT_EQ(user.StepsLeft(), 1u) << "the dialog ended at OK";
}

TEST_F(DialogImplTest, EveryWayOfCancellingAnswersIdCancel) {
    const std::vector<std::pair<const char*, void (*)(ScriptedUser&)>> ways = {
        {"Cancel", [](ScriptedUser& user) { user.Click(IDCANCEL); }},
        {"Escape", [](ScriptedUser& user) { user.PressEscape(); }},
        {"close box", [](ScriptedUser& user) { user.Close(); }},
    };
    // Each way gets a fresh user and dialog, types and picks first, and must still return IDCANCEL
    // with no name stored.
    for (const auto& [way, act] : ways) {
        ScriptedUser user;
        TestDialog dialog;
        user.Type(kNameEdit, u"x").Pick(kTypeCombo, 0);
        act(user);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << way;
        EXPECT_EQ(dialog.name, u"") << way;
    }
}

// OnInitDialog calls EndDialog(42): DoModal returns 42, no dialog title is recorded, and the
// queued Close stays unused.
TEST_F(DialogImplTest, EndDialogInTheInitialisationEndsBeforeTheUserActs) {
    ScriptedUser user;
    user.Close();
    TestDialog dialog;
    dialog.endInInit = 42;
    EXPECT_EQ(dialog.DoModal(), 42);
    EXPECT_TRUE(user.DialogTitles().empty());
    EXPECT_EQ(user.StepsLeft(), 1u);
}

TEST_F(DialogImplTest, TheWindowsAreGoneAfterTheRun) {
    ScriptedUser user;
    TestDialog dialog;
    HWND edit = nullptr;
    user.Inspect([&](HWND window) { edit = GetDlgItem(window, kNameEdit); }).Close();
    ASSERT_EQ(dialog.DoModal(), IDCANCEL);

    // After the run the object has dropped its handle, OnFinalMessage saw the same window, the
    // dialog and its children are gone and focus is cleared; WM_DESTROY then WM_NCDESTROY came
    // last.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.finalWindow, dialog.window);
    EXPECT_FALSE(IsWindow(dialog.window));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetFocus(), nullptr);
    ASSERT_GE(dialog.seen.size(), 2u);
    EXPECT_EQ(dialog.seen[dialog.seen.size() - 2], WM_DESTROY);
    EXPECT_EQ(dialog.seen.back(), WM_NCDESTROY);

    // A stale handle makes EndDialog fail with ERROR_INVALID_WINDOW_HANDLE and SendMessageW answer
    // 0; the same object can then run again.
    SetLastError(0);
    EXPECT_FALSE(EndDialog(dialog.window, IDOK));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(edit, WM_CLOSE, 0, 0), 0);

    user.Close();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "the object runs again";
}

TEST_F(DialogImplTest, AThrowingHandlerLeavesTheRunAndItsWindowsAreDestroyed) {
    ScriptedUser user;
    TestDialog dialog;
    user.Type(kNameEdit, u"boom");
    // The handler's exception passes out of DoModal, yet the windows are destroyed and m_hWnd is
    // cleared.
    EXPECT_THROW(dialog.DoModal(), std::runtime_error);
    EXPECT_FALSE(IsWindow(dialog.window));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogImplTest, AScriptThatEndsWithTheDialogOpenAnswersMinusOne) {
    TestDialog dialog;
    INT_PTR result = 0;
    // The user lives inside the checked block so the non-fatal failure it raises, which must
    // mention still open, is caught there; the unfinished run returns -1 and its window is
    // destroyed.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUser user;
            user.Type(kNameEdit, u"x");
            result = dialog.DoModal();
        },
        "still open");
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(IsWindow(dialog.window));
}

TEST_F(DialogImplTest, PostedMessagesAreDispatchedWhileTheDialogRuns) {
    ScriptedUser user;
    TestDialog dialog;
    bool ran = false;
    // A task posted to this thread's queue before DoModal has run by the user's first turn, so the
    // modal loop dispatches posted work.
    platform::ThreadMessageQueue::Current()->PostTask([&] { ran = true; });
    user.Inspect([&](HWND) { EXPECT_TRUE(ran); }).Close();
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// Without a user, MessageBoxW returns 0 with ERROR_NOT_SUPPORTED and logs caption: text.
TEST(MessageBoxTest, WithoutAUserTheTextIsLogged) {
    testsupport::LogCapture log;
    SetLastError(0);
    EXPECT_EQ(MessageBoxW(nullptr, u"No record type fits", u"Store", MB_OK), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(log.Contains("Store: No record type fits"));
}

// With a user, the box is answered IDOK and recorded once with its owner, text, caption and type.
TEST(MessageBoxTest, TheScriptedUserRecordsMessageBoxesAndAnswersOk) {
    ScriptedUser user;
    const UINT style = MB_OK | MB_ICONEXCLAMATION | MB_DEFBUTTON2;
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", style), IDOK);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const auto& box = user.MessageBoxes().front();
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, u"Text");
    EXPECT_EQ(box.caption, u"Caption");
    EXPECT_EQ(box.type, 0x130u);
}

}  // namespace
