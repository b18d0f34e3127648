/*
 * Runs LSAddFolderDialog modally while a ScriptedUser plays queued steps against it (inspecting
 * the window, picking a combo item, typing, clicking), and checks the outputs _folderName and
 * _recordTypeUri. The tests cover how OK is enabled, every way of cancelling, the result when
 * there is no display, and how saved coordinates in user settings place the window on simulated
 * monitors. Steps are queued before DoModal and play out while it runs. OpenedRect measures the
 * default placement, which the coordinate tests compare against.
 */
#include "KIVOHPRMSync/com/LSAddFolderDialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WindowApi.h"
#include "tests/support/FileFixture.h"
#include "tests/support/RectPrinter.h"
#include "tests/support/ScopedMonitors.h"
#include "tests/support/ScriptedUser.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::ScopedMonitors;
using testsupport::ScriptedUser;
using testsupport::TempRegistry;

// URIs sit above 32 bits, so a URI cut to 32 bits would not compare equal in the checks on
// _recordTypeUri.
constexpr LONGLONG kFirstUri = (LONGLONG{1} << 32) + 1;

// The three entries are given in the order the combo is expected to list them.
RecordTypeEntries ThreeTypes() {
    return {{kFirstUri, u"Folder", 1, true, u"Folder"},
            {kFirstUri + 1, u"Box", 2, false, u"Box"},
            {kFirstUri + 2, u"File", 3, true, u"File"}};
}

// The item's length is asked for first, and the string is sized to it before CB_GETLBTEXT copies
// the text in.
std::u16string ItemText(HWND combo, int index) {
    std::u16string text(static_cast<std::size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, index, 0)),
                        u'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return text;
}

RECT WindowRect(HWND window) {
    // Zero-initialised, so a failed GetWindowRect gives an all-zero rectangle.
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

class AddFolderDialogTest : public ::testing::Test {
protected:
    void WriteSettings(std::initializer_list<std::string_view> values) {
        TempRegistry::WriteFile(registry_.UserFile(), testsupport::UserSettings(values));
    }

    // The dialog's window rectangle after initialisation, then Cancel.
    RECT OpenedRect() {
        ScriptedUser user;
        RECT rect{};
        // The rectangle is recorded once the dialog is initialised, and Cancel then ends the
        // dialog, which DoModal must report as IDCANCEL.
        user.Inspect([&](HWND dialog) { rect = WindowRect(dialog); }).Click(IDCANCEL);
        LSAddFolderDialog dialog;
        dialog._recordTypes = ThreeTypes();
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        return rect;
    }

    TempRegistry registry_;
};

// The first type starts selected, focus is on the name box, and OK starts disabled. The name is
// trimmed of surrounding blanks and tabs. Picking index 2 returns the third entry's URI, and
// exactly one dialog titled "Add Folder" appears.
TEST_F(AddFolderDialogTest, ListsTheTypesAndReturnsTheChosenOne) {
    ScriptedUser user;
    LSAddFolderDialog dialog;
    dialog._recordTypes = ThreeTypes();
    user.Inspect([](HWND window) {
            const HWND combo = GetDlgItem(window, IDC_RECORDTYPE);
            ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
            EXPECT_EQ(ItemText(combo, 0), u"Folder");
            EXPECT_EQ(ItemText(combo, 1), u"Box");
            EXPECT_EQ(ItemText(combo, 2), u"File");
            EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
            EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_FOLDERNAME));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK)));
        })
        .Pick(IDC_RECORDTYPE, 2)
        .Type(IDC_FOLDERNAME, u"  Annual reports \t")
        .Click(IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog._folderName, u"Annual reports");
    EXPECT_EQ(dialog._recordTypeUri, kFirstUri + 2);
    EXPECT_EQ(user.DialogTitles(), std::vector<std::u16string>{u"Add Folder"});
}

// OK needs a name that is not blank and a selected record type. When OK is disabled the
// Click(IDOK) does nothing and the queued Cancel closes the dialog. When OK is enabled it ends the
// dialog first, and the Cancel step goes unused.
TEST_F(AddFolderDialogTest, OkIsEnabledByANameAndASelection) {
    const struct {
        const char* name;
        RecordTypeEntries types;
        std::u16string text;
        bool enabled;
    } cases[] = {
        {"name", ThreeTypes(), u"Reports", true},
        {"name with blanks around it", ThreeTypes(), u"  Reports ", true},
        {"blanks only", ThreeTypes(), u" \t ", false},
        {"empty", ThreeTypes(), u"", false},
        {"no record type", {}, u"Reports", false},
    };
    for (const auto& c : cases) {
        ScriptedUser user;
        LSAddFolderDialog dialog;
        dialog._recordTypes = c.types;
        // Starting from the opposite value makes the row fail if the Inspect step never runs.
        bool enabled = !c.enabled;
        user.Type(IDC_FOLDERNAME, c.text)
            .Inspect([&](HWND window) { enabled = IsWindowEnabled(GetDlgItem(window, IDOK)); })
            .Click(IDOK)
            .Click(IDCANCEL);
        const INT_PTR answer = dialog.DoModal();
        EXPECT_EQ(enabled, c.enabled) << c.name;
        EXPECT_EQ(answer, c.enabled ? IDOK : IDCANCEL) << c.name;
    }
}

// Picking a type re-evaluates OK against the name already in the box, even though that name
// arrived without a notification.
TEST_F(AddFolderDialogTest, ChangingTheSelectionReevaluatesOk) {
    ScriptedUser user;
    LSAddFolderDialog dialog;
    dialog._recordTypes = ThreeTypes();
    user.Inspect([](HWND window) {
            // A name put in without its notification leaves OK as it was.
            SetWindowTextW(GetDlgItem(window, IDC_FOLDERNAME), u"Reports");
        })
        .Inspect([](HWND window) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK))); })
        .Pick(IDC_RECORDTYPE, 1)
        .Click(IDOK);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog._recordTypeUri, kFirstUri + 1);
}

TEST_F(AddFolderDialogTest, EveryWayOfCancellingLeavesTheResultsEmpty) {
    const std::vector<std::pair<const char*, void (*)(ScriptedUser&)>> ways = {
        {"Cancel", [](ScriptedUser& user) { user.Click(IDCANCEL); }},
        {"Escape", [](ScriptedUser& user) { user.PressEscape(); }},
        {"close box", [](ScriptedUser& user) { user.Close(); }},
    };
    for (const auto& [way, act] : ways) {
        ScriptedUser user;
        LSAddFolderDialog dialog;
        dialog._recordTypes = ThreeTypes();
        // A name and a selection are entered first, so the check shows that cancelling discards
        // them.
        user.Type(IDC_FOLDERNAME, u"Reports").Pick(IDC_RECORDTYPE, 1);
        act(user);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << way;
        EXPECT_EQ(dialog._folderName, u"") << way;
        EXPECT_EQ(dialog._recordTypeUri, 0) << way;
    }
}

TEST_F(AddFolderDialogTest, WithoutADisplayTheDialogDoesNotRun) {
    LSAddFolderDialog dialog;
    dialog._recordTypes = ThreeTypes();
    // With no display, DoModal returns -1 and leaves the outputs untouched.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog._folderName, u"");
}

// Saved coordinates are left, top, right, bottom and a fifth value that must match the monitor's
// DPI × 100 / 96, for example 120 → 125. They are used only when the switch is 1, all five values
// are present, the rectangle fits on the monitor and the monitor query succeeds. Otherwise the
// default placement is used.
TEST_F(AddFolderDialogTest, SavedCoordinatesPlaceTheDialog) {
    const RECT normal = OpenedRect();
    const RECT saved{100, 50, 399, 229};
    const RECT smallArea{0, 0, 800, 150};
    const struct {
        const char* name;
        UINT dpi;
        std::string save;
        std::string coords;
        bool infoFails;
        std::optional<RECT> expected;  // unset: the default place
    } cases[] = {
        {"96 DPI", 96, "1", "100,50,399,229,100", false, saved},
        {"120 DPI", 120, "1", "100,50,399,229,125", false, saved},
        {"144 DPI", 144, "1", "100,50,399,229,150", false, saved},
        {"saved at another DPI", 120, "1", "100,50,399,229,100", false, std::nullopt},
        {"reaching outside", 96, "1", "1800,50,2099,229,100", false, std::nullopt},
        {"four values", 96, "1", "100,50,399,229", false, std::nullopt},
        {"switch off", 96, "0", "100,50,399,229,100", false, std::nullopt},
        {"monitor failing", 96, "1", "100,50,399,229,100", true, std::nullopt},
    };
    for (const auto& c : cases) {
        // A single 1920 × 1080 monitor with a 1040-high work area, at the row's DPI, failing its
        // info query when the row says so.
        ScopedMonitors monitors({platform::MonitorSetup{
            {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, c.dpi, c.dpi, c.infoFails}});
        WriteSettings({"\"KIVO.SaveDialogCoordinates\"=dword:0000000" + c.save,
                       "\"Coords_LSAddFolderDialog\"=\"" + c.coords + "\""});
        EXPECT_EQ(OpenedRect(), c.expected.value_or(normal)) << c.name;
    }

    // A dialog higher than the work area is clamped to it whenever coordinates at the current
    // DPI are saved, wherever they lie.
    ScopedMonitors small({platform::MonitorSetup{{0, 0, 800, 200}, smallArea}});
    WriteSettings({"\"KIVO.SaveDialogCoordinates\"=dword:00000001",
                   "\"Coords_LSAddFolderDialog\"=\"10,10,20,20,100\""});
    // The 150-high work area is smaller than the dialog, so the dialog is clamped to top 0 and
    // bottom 150.
    const RECT clamped = OpenedRect();
    EXPECT_EQ(clamped.top, 0);
    EXPECT_EQ(clamped.bottom, 150);
    // Writing only the switch replaces the earlier values, so no coordinates are saved and no
    // clamp applies. The default placement then puts the taller dialog above the top edge.
    WriteSettings({"\"KIVO.SaveDialogCoordinates\"=dword:00000001"});
    EXPECT_LT(OpenedRect().top, 0) << "no saved coordinates: left as placed";
}

}  // namespace
