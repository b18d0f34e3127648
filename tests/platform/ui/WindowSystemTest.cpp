/*
 * Exercises the window system that runs the dialogs: dialog-unit conversion, the template
 * registry, placing and moving a dialog with its controls, per-window text, enabled state and
 * focus, combo box messages, calls on destroyed handles, and monitors with their work areas and
 * DPI. Most tests run the unhandled PlainDialog through WithDialog and inspect its windows during
 * the one scripted turn; ScopedMonitors replaces the default screen for a single test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/ui/CDialogImpl.h"
#include "platform/ui/DeviceContext.h"
#include "platform/ui/Monitor.h"
#include "tests/platform/ui/TestTemplate.h"
#include "tests/support/RectPrinter.h"
#include "tests/support/ScopedMonitors.h"
#include "tests/support/ScriptedUser.h"

namespace {

using platform::MonitorSetup;
using uitest::kNameEdit;
using uitest::kTypeCombo;

constexpr WORD kPlainDialogId = 910;

// A dialog that handles nothing: the tests look at its windows and end it themselves.
class PlainDialog : public ATL::CDialogImpl<PlainDialog> {
public:
    enum { IDD = kPlainDialogId };
    BEGIN_MSG_MAP(PlainDialog)
    END_MSG_MAP()
};

// When GetWindowRect fails, the current test fails and an empty rectangle is returned.
RECT WindowRect(HWND window) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(window, &rect));
    return rect;
}

// Runs the plain dialog with `look` as the user's one turn.
void WithDialog(const std::function<void(HWND dialog)>& look) {
    // Registered on each call, so the template exists whichever test runs first; the turn ends the
    // dialog with 0, which DoModal must return.
    platform::AddDialogTemplate(uitest::TestTemplate(kPlainDialogId));
    testsupport::ScriptedUser user;
    user.Inspect([&](HWND dialog) {
        look(dialog);
        EndDialog(dialog, 0);
    });
    PlainDialog dialog;
    EXPECT_EQ(dialog.DoModal(), 0);
}

// The cases fit 6 pixels per 4 units across and 13 per 8 down, with x, y, width and height each
// rounded half away from zero and right and bottom built from them: for -3,-5,1,1, x -4.5 becomes
// -5 and width 1.5 becomes 2, giving right -3, while y -8.125 becomes -8 and height 1.625 becomes
// 2, giving bottom -6.
TEST(DialogUnitsTest, ConvertAtFixedBaseUnitsRoundingToNearest) {
    struct Case {
        platform::DialogUnitRect units;
        RECT pixels;
    };
    const Case cases[] = {
        {{0, 0, 4, 8}, {0, 0, 6, 13}},
        {{7, 18, 68, 8}, {11, 29, 113, 42}},  // 10.5 and 29.25
        {{0, 0, 195, 92}, {0, 0, 293, 150}},  // 292.5 and 149.5
        {{-3, -5, 1, 1}, {-5, -8, -3, -6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::DialogUnitsToPixels(c.units), c.pixels)
            << c.units.x << "," << c.units.y << "," << c.units.cx << "," << c.units.cy;
    }
}

// A second add with the same id replaces the first, so the title changed after the first add is
// the one found.
TEST(DialogTemplateTest, AddingReplacesTheTemplateOfTheSameId) {
    EXPECT_FALSE(platform::FindDialogTemplate(920));
    auto first = uitest::TestTemplate(920);
    platform::AddDialogTemplate(first);
    first.title = u"Second";
    platform::AddDialogTemplate(first);
    ASSERT_TRUE(platform::FindDialogTemplate(920));
    EXPECT_EQ(platform::FindDialogTemplate(920)->title, u"Second");
}

// 200 x 100 units give a 300 x 163 client; with the frame and caption the window is 306 x 192,
// centred in the 1600 x 860 work area at 647,334, so the client starts at 650,360. The edit at
// 70,10 units lands at 105,16, and the combo's 60 units give a 98-pixel dropped list.
TEST(WindowSystemTest, TheDialogIsCentredInTheWorkAreaWithItsControlsInside) {
    const testsupport::ScopedMonitors monitors(
        {MonitorSetup{{0, 0, 1600, 900}, {0, 0, 1600, 860}}});
    WithDialog([](HWND dialog) {
        // Client 300 x 163 pixels, a 3-pixel frame and a 23-pixel caption.
        EXPECT_EQ(WindowRect(dialog), (RECT{647, 334, 953, 526}));
        RECT client{};
        EXPECT_TRUE(GetClientRect(dialog, &client));
        EXPECT_EQ(client, (RECT{0, 0, 300, 163}));

        const HWND edit = GetDlgItem(dialog, kNameEdit);
        EXPECT_EQ(WindowRect(edit), (RECT{650 + 105, 360 + 16, 650 + 255, 360 + 39}));
        POINT corner{WindowRect(edit).left, WindowRect(edit).top};
        EXPECT_TRUE(ScreenToClient(dialog, &corner));
        EXPECT_EQ(corner.x, 105);
        EXPECT_EQ(corner.y, 16);

        const HWND combo = GetDlgItem(dialog, kTypeCombo);
        RECT dropped{};
        EXPECT_TRUE(
            SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)));
        EXPECT_EQ(dropped, (RECT{755, 409, 905, 409 + 98}));
        EXPECT_EQ(WindowRect(combo), (RECT{755, 409, 905, 409 + 21})) << "closed: one line";

        char16_t text[8];
        EXPECT_EQ(GetWindowTextW(GetDlgItem(dialog, IDCANCEL), text, 8), 6);
        EXPECT_EQ(std::u16string(text), u"Cancel");
        EXPECT_NE(GetDlgItem(dialog, -1), nullptr) << "the label";
        EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
    });
}

TEST(WindowSystemTest, MovingTheDialogCarriesItsControls) {
    WithDialog([](HWND dialog) {
        const HWND edit = GetDlgItem(dialog, kNameEdit);
        const RECT before = WindowRect(edit);
        const RECT size = WindowRect(dialog);

        // Moving keeps the size and carries the children: the edit's left is the new left plus the
        // 3-pixel frame plus its 105-pixel offset.
        EXPECT_TRUE(SetWindowPos(dialog, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
        EXPECT_EQ(WindowRect(dialog),
                  (RECT{10, 20, 10 + size.right - size.left, 20 + size.bottom - size.top}));
        EXPECT_EQ(WindowRect(edit).left, 10 + 3 + 105);
        EXPECT_EQ(WindowRect(edit).bottom - WindowRect(edit).top, before.bottom - before.top);

        // 206 x 126 leaves a 200 x 97 client once 6 pixels across and 29 down are taken for frame
        // and caption; a width of -1 is held at 0, and 50 high leaves 21.
        EXPECT_TRUE(MoveWindow(dialog, 0, 0, 206, 126, TRUE));
        RECT client{};
        GetClientRect(dialog, &client);
        EXPECT_EQ(client, (RECT{0, 0, 200, 97}));
        EXPECT_TRUE(SetWindowPos(dialog, nullptr, 5, 5, -1, 50, SWP_NOMOVE));
        EXPECT_EQ(WindowRect(dialog), (RECT{0, 0, 0, 50}));
        GetClientRect(dialog, &client);
        EXPECT_EQ(client, (RECT{0, 0, 0, 21}));
    });
}

TEST(WindowSystemTest, TextEnabledStateAndFocusAreKeptPerWindow) {
    WithDialog([](HWND dialog) {
        // A buffer of 4 takes three characters plus the terminator, so the call returns 3; null
        // text empties the title.
        EXPECT_TRUE(SetWindowTextW(dialog, u"Renamed"));
        EXPECT_EQ(GetWindowTextLengthW(dialog), 7);
        char16_t text[4];
        EXPECT_EQ(GetWindowTextW(dialog, text, 4), 3) << "cut to the buffer";
        EXPECT_EQ(std::u16string(text), u"Ren");
        EXPECT_TRUE(SetWindowTextW(dialog, nullptr));
        EXPECT_EQ(GetWindowTextLengthW(dialog), 0);

        const HWND ok = GetDlgItem(dialog, IDOK);
        // EnableWindow answers nonzero only when the window was disabled before, and SetFocus
        // returns the window that had the focus.
        EXPECT_TRUE(EnableWindow(ok, TRUE)) << "it was disabled";
        EXPECT_FALSE(EnableWindow(ok, TRUE));
        EXPECT_TRUE(IsWindowEnabled(ok));

        EXPECT_EQ(GetFocus(), nullptr) << "the plain dialog's initialisation answers FALSE";
        EXPECT_EQ(SetFocus(ok), nullptr);
        EXPECT_EQ(SetFocus(GetDlgItem(dialog, kNameEdit)), ok);
    });
}

TEST(WindowSystemTest, ComboBoxListAndSelection) {
    WithDialog([](HWND dialog) {
        const HWND combo = GetDlgItem(dialog, kTypeCombo);
        // Strings are appended in call order; selecting past the end fails and also clears the
        // selection, and the text length of a bad index is CB_ERR. An edit answers a combo message
        // with 0.
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"b")), 0);
        EXPECT_EQ(SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"a")), 1)
            << "not sorted";
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 1, 0), 1);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 2, 0), CB_ERR);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "selection removed";
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXTLEN, 5, 0), CB_ERR);
        char16_t item[2];
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item)), 1);
        EXPECT_EQ(std::u16string(item), u"b");
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kNameEdit), CB_GETCOUNT, 0, 0), 0)
            << "not a combo box";
    });
}

TEST(WindowSystemTest, CallsWithAHandleOfNoWindowFail) {
    HWND gone = nullptr;
    // The edit's handle is kept past the end of the dialog, so every call below gets a destroyed
    // window and must fail or return nothing.
    WithDialog([&](HWND dialog) { gone = GetDlgItem(dialog, kNameEdit); });
    RECT rect{};
    POINT point{};
    char16_t text[4] = u"abc";
    SetLastError(0);
    EXPECT_FALSE(GetWindowRect(gone, &rect));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(GetClientRect(gone, &rect));
    EXPECT_FALSE(ScreenToClient(gone, &point));
    EXPECT_FALSE(SetWindowTextW(gone, u"x"));
    EXPECT_EQ(GetWindowTextW(gone, text, 4), 0);
    EXPECT_FALSE(IsWindowEnabled(gone));
    EXPECT_EQ(SetFocus(gone), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_FALSE(SetWindowPos(gone, nullptr, 0, 0, 1, 1, 0));
    EXPECT_EQ(GetDlgItem(gone, 1), nullptr);
    EXPECT_EQ(GetDC(gone), nullptr);
}

// Without ScopedMonitors the screen is one primary monitor of 1920 x 1080 with a 1040-high work
// area and 96 DPI; a null window has no monitor unless the primary is asked for.
TEST(MonitorTest, TheDefaultScreenIsOnePrimaryMonitor) {
    const HMONITOR primary = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(primary, &info));
    EXPECT_EQ(info.rcMonitor, (RECT{0, 0, 1920, 1080}));
    EXPECT_EQ(info.rcWork, (RECT{0, 0, 1920, 1040}));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(MonitorFromWindow(nullptr, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 96);
}

TEST(MonitorTest, AWindowBelongsToTheMonitorItOverlapsMost) {
    const testsupport::ScopedMonitors monitors({
        MonitorSetup{{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96, 96},
        MonitorSetup{{1000, 0, 2000, 800}, {1000, 40, 2000, 800}, 144, 120},
    });
    // The dialog starts centred on the first monitor; moved to x 900, its 306-pixel width covers
    // 100 pixels of the first and 206 of the second, so it belongs to the second, whose DC reports
    // that monitor's DPI per axis.
    WithDialog([](HWND dialog) {
        const HMONITOR primary = MonitorFromWindow(dialog, MONITOR_DEFAULTTONULL);
        EXPECT_NE(primary, nullptr);
        EXPECT_EQ(GetDeviceCaps(GetDC(dialog), LOGPIXELSY), 96);

        SetWindowPos(dialog, nullptr, 900, 100, 0, 0, SWP_NOSIZE);  // mostly on the second
        const HMONITOR second = MonitorFromWindow(dialog, MONITOR_DEFAULTTONULL);
        EXPECT_NE(second, primary);
        MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
        ASSERT_TRUE(GetMonitorInfoW(second, &info));
        EXPECT_EQ(info.rcWork, (RECT{1000, 40, 2000, 800}));
        EXPECT_EQ(info.dwFlags, 0u);
        const HDC dc = GetDC(dialog);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
        EXPECT_EQ(GetDeviceCaps(dc, 12), 0) << "only the DPI is known";
        // ReleaseDC succeeds only with the window the DC came from, and the screen's DC keeps the
        // primary's DPI.
        EXPECT_EQ(ReleaseDC(dialog, dc), 1);
        EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "not the screen's";
        EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 96) << "the screen: primary";

        // At 5000,5000 the dialog overlaps no monitor: only MONITOR_DEFAULTTOPRIMARY finds one,
        // and its DC falls back to the primary's 96.
        SetWindowPos(dialog, nullptr, 5000, 5000, 0, 0, SWP_NOSIZE);  // on no monitor
        EXPECT_EQ(MonitorFromWindow(dialog, MONITOR_DEFAULTTONULL), nullptr);
        EXPECT_EQ(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), primary);
        EXPECT_EQ(GetDeviceCaps(GetDC(dialog), LOGPIXELSX), 96);
    });
}

TEST(MonitorTest, MonitorInformationCanFail) {
    const testsupport::ScopedMonitors monitors(
        {MonitorSetup{{0, 0, 800, 600}, {0, 0, 800, 560}, 120, 120, true}});
    const HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
    EXPECT_FALSE(GetMonitorInfoW(monitor, &info)) << "set to fail";
    EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 120) << "the DPI is still known";
    EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));

    // An empty list brings back the default screen, under which the handle taken earlier succeeds
    // again; a cbSize short of MONITORINFO is refused.
    platform::SetMonitors({});
    EXPECT_TRUE(GetMonitorInfoW(monitor, &info)) << "an empty list restores the default";
    info.cbSize = sizeof(MONITORINFO) - 1;
    EXPECT_FALSE(GetMonitorInfoW(monitor, &info));
}

}  // namespace
