/*
 * Tests the dialog base class through a small dialog built from an in-memory template. A scripted
 * user drives the modal loop, inspecting the live window and then typing or clicking. Afterwards
 * the test reads the base's protected measurements, which the dialog class re-exposes. Before each
 * test the fixture attaches the module, turns error logging on and adds the template; monitors are
 * faked where a test depends on their size or DPI.
 */
#include "KIVOHPRMSync/com/LSDialogBase.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowApi.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RectPrinter.h"
#include "tests/support/ScopedMonitors.h"
#include "tests/support/ScriptedUser.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::ScriptedUser;

// The dialog's IDD must equal this id so DoModal finds the template the fixture adds.
constexpr WORD kTemplateId = 950;
constexpr int kEdit = 10;
constexpr int kCombo = 11;

// A dialog on the base with a branded title: the edit's handler fails on "boom"; the combo
// box is anchored to the right and bottom, measured dropped down; the edit has flags that
// need no anchor.
class BrandedDialog : public LSDialogBase<BrandedDialog> {
public:
    enum { IDD = kTemplateId };
    static constexpr const char16_t* kDialogClassName = u"BrandedDialog";

    // All three controls are registered; missing_ has an id the template lacks, so its handle
    // stays null and it is never anchored.
    BrandedDialog() {
        AddControl(&edit_);
        AddControl(&combo_);
        AddControl(&missing_);
    }

    BEGIN_MSG_MAP(BrandedDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(IDCANCEL, BN_CLICKED, OnCancel)
    COMMAND_HANDLER(kEdit, EN_UPDATE, OnChanged)
    END_MSG_MAP()

    using LSDialogBase::_anchors;
    using LSDialogBase::_dpiPercent;
    using LSDialogBase::_initialHeight;
    using LSDialogBase::_initialWidth;
    using LSDialogBase::GetCoordinatesSettingName;

    DialogControl edit_{nullptr, kEdit, AnchorTop | AnchorLeft};
    // AnchorDroppedCombo makes the margins be measured from the combo's dropped-down rectangle
    // rather than its closed size.
    DialogControl combo_{nullptr, kCombo, AnchorDroppedCombo | AnchorRight | AnchorBottom};
    DialogControl missing_{nullptr, 99, AnchorBottom};
    int changes = 0;

private:
    LRESULT OnCancel(WORD, WORD, HWND, BOOL&) {
        EndDialog(IDCANCEL);
        return 0;
    }

    LRESULT OnChanged(WORD, WORD, HWND, BOOL&) {
        // GuardedHandler runs the lambda and catches and logs what it throws under the given name,
        // so the dialog keeps running.
        return GuardedHandler("BrandedDialog::OnChanged", __FILE__, __LINE__, [this] {
            ++changes;
            if (GetControlText(edit_.hwnd) == u"boom") {
                throw std::runtime_error("the handler failed");
            }
        });
    }
};

platform::DialogTemplate BrandedTemplate() {
    constexpr DWORD child = WS_CHILD | WS_VISIBLE;
    // The title holds a placeholder between !! marks, which the base replaces with the product's
    // long name when the dialog is initialised.
    return {kTemplateId,
            u"Add to !!IDS_BRAND_PRODUCTNAME_LONG!!",
            {0, 0, 200, 100},
            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
            {u"MS Shell Dlg"},
            {{u"EDIT", kEdit, u"", {70, 10, 100, 14}, child | WS_TABSTOP},
             {u"COMBOBOX", kCombo, u"", {70, 30, 100, 60}, child | CBS_DROPDOWNLIST},
             {u"BUTTON", IDCANCEL, u"Cancel", {144, 80, 50, 14}, child | WS_TABSTOP}}};
}

class DialogBaseTest : public ::testing::Test {
protected:
    DialogBaseTest() {
        // The template must be added before DoModal looks it up by id; logging is enabled so a
        // caught handler failure reaches the captured log.
        AttachModule(OwnModuleInstance());
        LSDiag::ErrorLoggingEnabled = true;
        platform::AddDialogTemplate(BrandedTemplate());
    }

    testsupport::TempRegistry registry_;
    testsupport::LogCapture log_;
};

TEST_F(DialogBaseTest, InitialisationBrandsTheTitleAndMeasures) {
    testsupport::ScopedMonitors monitors(
        {platform::MonitorSetup{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120, 120}});
    ScriptedUser user;
    BrandedDialog dialog;
    RECT window{};
    // Inspect runs while the modal loop is live, so the handle and rectangle belong to the running
    // dialog.
    user.Inspect([&](HWND handle) {
            EXPECT_EQ(dialog.GetHwnd(), handle);
            GetWindowRect(handle, &window);
        })
        .Click(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(user.DialogTitles(), std::vector<std::u16string>{u"Add to Corvane Vantrel"});
    EXPECT_EQ(dialog._initialWidth, window.right - window.left);
    EXPECT_EQ(dialog._initialHeight, window.bottom - window.top);
    // The monitor's 120 DPI over the base 96 gives 1.25, stored as 125.
    EXPECT_EQ(dialog._dpiPercent, 125);
    EXPECT_EQ(dialog.GetCoordinatesSettingName(), u"Coords_BrandedDialog");
    EXPECT_EQ(dialog.GetHwnd(), nullptr) << "the dialog has ended";
}

TEST_F(DialogBaseTest, OnlyControlsWhoseFlagsAskForItAreAnchored) {
    ScriptedUser user;
    BrandedDialog dialog;
    RECT client{};
    RECT dropped{};
    user.Inspect([&](HWND handle) {
            GetClientRect(handle, &client);
            // The dropped rectangle comes back in screen coordinates and is converted to client
            // coordinates so it can be compared with the client rectangle.
            SendMessageW(GetDlgItem(handle, kCombo), CB_GETDROPPEDCONTROLRECT, 0,
                         reinterpret_cast<LPARAM>(&dropped));
            POINT corners[2] = {{dropped.left, dropped.top}, {dropped.right, dropped.bottom}};
            ScreenToClient(handle, &corners[0]);
            ScreenToClient(handle, &corners[1]);
            dropped = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        })
        .Click(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Only the combo is anchored: the edit's top-left flags need no anchor and the missing control
    // has no window.
    ASSERT_EQ(dialog._anchors.size(), 1u);
    const ControlAnchor& anchor = dialog._anchors[0];
    EXPECT_EQ(anchor.hwnd, dialog.combo_.hwnd);
    EXPECT_EQ(anchor.rightMargin, client.right - dropped.right);
    EXPECT_EQ(anchor.bottomMargin, client.bottom - dropped.bottom);
    EXPECT_NE(dialog.edit_.hwnd, nullptr);
    EXPECT_EQ(dialog.missing_.hwnd, nullptr);
}

TEST_F(DialogBaseTest, AFailingHandlerIsLoggedAndTheDialogRunsOn) {
    ScriptedUser user;
    BrandedDialog dialog;
    bool stillRunning = false;
    // Typing "boom" makes the handler throw, the window is then found still alive, and typing
    // "fine" follows; the count of 2 means one EN_UPDATE per Type.
    user.Type(kEdit, u"boom")
        .Inspect([&](HWND handle) { stillRunning = IsWindow(handle); })
        .Type(kEdit, u"fine")
        .Click(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(dialog.changes, 2);
    EXPECT_TRUE(
        log_.Contains("BrandedDialog::OnChanged: Caught std::exception at interface - "
                      "the handler failed"));
}

TEST_F(DialogBaseTest, FittingShrinksTheWindowToTheWorkArea) {
    testsupport::ScopedMonitors monitors(
        {platform::MonitorSetup{{0, 0, 800, 200}, {0, 0, 800, 150}}});
    ScriptedUser user;
    BrandedDialog dialog;
    RECT before{};
    RECT after{};
    user.Inspect([&](HWND handle) {
            GetWindowRect(handle, &before);
            dialog.FitToMonitorWorkArea();
            GetWindowRect(handle, &after);
        })
        .Click(IDCANCEL);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_GT(before.bottom - before.top, 150);
    // Only the bottom moves, making the height the work area's 150; the stored initial height
    // follows, while the width is kept.
    EXPECT_EQ(after, (RECT{before.left, before.top, before.right, before.top + 150}));
    EXPECT_EQ(dialog._initialHeight, 150);
    EXPECT_EQ(dialog._initialWidth, before.right - before.left);
}

}  // namespace
