/*
 * Checks the pure helpers that place a dialog: the DPI percent taken from a monitor's scale, a
 * monitor's work area, parsing of saved "left,top,right,bottom,dpi" text, whether a saved
 * rectangle is restored, shrinking a window to a work area, and building control anchors from
 * flags. Monitor data comes from ScopedMonitors objects created before the calls that read it. The
 * tests share only the two constant rectangles below. Every other input is a fixed value whose
 * expected result is worked out by hand.
 */
#include "KIVOHPRMSync/com/DialogPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/text/CodePage.h"
#include "tests/support/RectPrinter.h"
#include "tests/support/ScopedMonitors.h"

namespace {

// A 1920 x 1040 work area at the origin, used by the restore and fit tests.
constexpr RECT kWorkArea{0, 0, 1920, 1040};
// Lies well inside kWorkArea, so fitting never has to shrink it there.
constexpr RECT kWindow{810, 430, 1109, 609};  // 299 x 179

TEST(DialogPlacementTest, DpiPercentOfTheScreen) {
    const struct {
        UINT dpiX;
        UINT dpiY;
        LONG percent;
    } cases[] = {{96, 96, 100}, {120, 120, 125}, {144, 144, 150}, {96, 144, 125}, {97, 97, 101}};
    for (const auto& c : cases) {
        testsupport::ScopedMonitors monitors(
            {platform::MonitorSetup{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, c.dpiX, c.dpiY}});
        // The DPI pair is streamed so a failing row names itself.
        EXPECT_EQ(DpiPercent(GetDpiScaleFactor(nullptr)), c.percent) << c.dpiX << "/" << c.dpiY;
    }
}

TEST(DialogPlacementTest, MonitorWorkAreaIsMissingWhenTheInformationFails) {
    testsupport::ScopedMonitors monitors({platform::MonitorSetup{
        {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, 96, /*infoFails=*/true}});
    // With the monitor information call set to fail, no work area is returned at all, not a
    // default one.
    EXPECT_FALSE(MonitorWorkArea(nullptr));
    // A setup without the failure flag yields its work area, which here starts 20 pixels down and
    // so differs from the monitor rectangle.
    testsupport::ScopedMonitors working(
        {platform::MonitorSetup{{0, 0, 800, 600}, {0, 20, 800, 580}}});
    EXPECT_EQ(MonitorWorkArea(nullptr), (RECT{0, 20, 800, 580}));
}

TEST(DialogPlacementTest, SavedCoordinatesTakeExactlyFiveTokens) {
    // Tokens are split at commas and trimmed of spaces, and empty tokens are skipped. A
    // non-numeric token reads as 0. Anything other than exactly five tokens, including the empty
    // string, gives no value.
    const struct {
        const char16_t* text;
        std::optional<RECT> rect;
        LONG dpi;
    } cases[] = {
        {u"100,50,399,229,125", RECT{100, 50, 399, 229}, 125},
        {u" 100, 50 ,399,229,100", RECT{100, 50, 399, 229}, 100},
        {u",100,,50,399,229,100,", RECT{100, 50, 399, 229}, 100},  // empty tokens are dropped
        {u"x,50,399,229,100", RECT{0, 50, 399, 229}, 100},         // not a number: 0
        {u"-20,50,399,229,100", RECT{-20, 50, 399, 229}, 100},
        {u"100,50,399,229", std::nullopt, 0},
        {u"100,50,399,229,100,1", std::nullopt, 0},
        {u"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto saved = ParseSavedCoordinates(c.text);
        // ASSERT leaves the test on a presence mismatch, so the dereference of c.rect below never
        // meets an empty optional.
        ASSERT_EQ(saved.has_value(), c.rect.has_value()) << platform::Utf16ToUtf8(c.text);
        if (saved) {
            EXPECT_EQ(saved->rect, *c.rect) << platform::Utf16ToUtf8(c.text);
            EXPECT_EQ(saved->dpiPercent, c.dpi) << platform::Utf16ToUtf8(c.text);
        }
    }
}

TEST(DialogPlacementTest, RestoredRectangle) {
    // Larger than kWorkArea on every side.
    const RECT oversized{-50, -20, 2000, 1100};
    // A saved rectangle is restored only when it has five tokens, its DPI percent equals the
    // current one, and it lies within the work area, where touching the edges is allowed. A top of
    // -1, or a right of 2099 past 1920, is refused. An oversized window with a matching setting
    // gets the work area itself instead, and with no work area nothing is restored.
    const struct {
        const char* name;
        RECT window;
        std::optional<RECT> workArea;
        const char16_t* saved;
        LONG dpi;
        std::optional<RECT> expected;
    } cases[] = {
        {"inside, same DPI", kWindow, kWorkArea, u"100,50,399,229,100", 100,
         RECT{100, 50, 399, 229}},
        {"inside, same DPI 125", kWindow, kWorkArea, u"100,50,399,229,125", 125,
         RECT{100, 50, 399, 229}},
        {"inside, other DPI", kWindow, kWorkArea, u"100,50,399,229,125", 100, std::nullopt},
        {"touching the edges", kWindow, kWorkArea, u"0,0,1920,1040,100", 100,
         RECT{0, 0, 1920, 1040}},
        {"reaching outside", kWindow, kWorkArea, u"1800,50,2099,229,100", 100, std::nullopt},
        {"above the work area", kWindow, kWorkArea, u"100,-1,399,178,100", 100, std::nullopt},
        {"four values", kWindow, kWorkArea, u"100,50,399,229", 100, std::nullopt},
        {"no setting", kWindow, kWorkArea, u"", 100, std::nullopt},
        {"no work area", kWindow, std::nullopt, u"100,50,399,229,100", 100, std::nullopt},
        {"oversized, same DPI", oversized, kWorkArea, u"100,50,399,229,100", 100, kWorkArea},
        {"oversized, other DPI", oversized, kWorkArea, u"100,50,399,229,150", 100, std::nullopt},
        {"oversized, no setting", oversized, kWorkArea, u"", 100, std::nullopt},
    };
    for (const auto& c : cases) {
        // The row name is streamed to identify the failing case.
        EXPECT_EQ(RestoredWindowRect(c.window, c.workArea, c.saved, c.dpi), c.expected) << c.name;
    }
}

TEST(DialogPlacementTest, FittingShrinksToTheWorkAreaKeepingTheCorner) {
    const RECT small{100, 100, 900, 500};
    // No value when the window already fits: 299 x 179 fits easily in 1920 x 1040.
    EXPECT_EQ(FittedWindowRect(kWindow, kWorkArea), std::nullopt);
    EXPECT_EQ(FittedWindowRect(kWindow, small), std::nullopt) << "299 x 179 fits 800 x 400";
    // Only the dimension that is too large shrinks. Width 1000 becomes the 800 of small, the left
    // edge 10 stays, so right is 810, and the height of 100 is kept.
    EXPECT_EQ(FittedWindowRect({10, 20, 1010, 120}, small), (RECT{10, 20, 810, 120}));
    // Height 500 becomes 400 with the top at 20, so bottom is 420, and the width of 100 is kept.
    EXPECT_EQ(FittedWindowRect({10, 20, 110, 520}, small), (RECT{10, 20, 110, 420}));
    // Both dimensions shrink while the corner stays at -5,-5, even though it lies outside the work
    // area: -5+800 is 795 and -5+400 is 395.
    EXPECT_EQ(FittedWindowRect({-5, -5, 2000, 2000}, small), (RECT{-5, -5, 795, 395}));
}

TEST(DialogPlacementTest, AnchorsKeepWhatTheirFlagsAsk) {
    // A fake handle value that is only copied into the anchor and compared.
    const HWND control = reinterpret_cast<HWND>(0x10);
    const RECT client{0, 0, 300, 150};
    // Spans 20..120 across and 30..50 down inside a 300 x 150 client.
    const RECT rect{20, 30, 120, 50};
    // No flags, top plus left, or AnchorDroppedCombo alone need no anchor. The four numbers are
    // the distances kept for top, left, right and bottom, and only anchored sides get one. Bottom
    // gets 150-50 = 100, and right gets 300-120 = 180. Top and left are 30 and 20, and
    // AnchorUnmeasured keeps them all zero.
    const struct {
        DWORD flags;
        std::optional<ControlAnchor> expected;
    } cases[] = {
        {0, std::nullopt},
        {AnchorTop | AnchorLeft, std::nullopt},
        {AnchorDroppedCombo, std::nullopt},
        {AnchorBottom, ControlAnchor{control, AnchorBottom, 0, 0, 0, 100}},
        {AnchorRight | AnchorTop | AnchorLeft,
         ControlAnchor{control, AnchorRight | AnchorTop | AnchorLeft, 30, 20, 180, 0}},
        {AnchorUnmeasured, ControlAnchor{control, AnchorUnmeasured, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // The flags are streamed to identify the failing row.
        EXPECT_EQ(MakeControlAnchor(control, c.flags, rect, client), c.expected) << c.flags;
    }
}

}  // namespace
