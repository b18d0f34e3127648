// Change detection: every change state of raw_HasChanges, its failures, and the server-date
// cache behind it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "platform/text/OleDate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::ScriptedSyncFilter;

constexpr DATE kServerDate = 45356.5;  // 2024-03-05 12:00
constexpr LONG kNone = static_cast<LONG>(ChangeState::None);
constexpr LONG kServer = static_cast<LONG>(ChangeState::Server);
constexpr LONG kClient = static_cast<LONG>(ChangeState::Client);
constexpr LONG kBoth = static_cast<LONG>(ChangeState::Both);

class ChangeDetection : public testsupport::ScriptedFilterTest {
protected:
    ChangeDetection() {
        folder_->SetStr(u"Quellix.FromServerShortItemId", u"folder");
        Script().listing.items = {{u"a.doc", u"folder/a", {}, kServerDate, 12}};
    }

    void List() { ASSERT_EQ(ListFolder(folder_), S_OK); }

    HostMap folder_;
};

TEST_F(ChangeDetection, StateFollowsDatesVersionsAndTheLocalMark) {
    const struct {
        const char* name;
        std::optional<DATE> localDate;     // "RemoteFileLastModified"
        std::optional<boolean> unchanged;  // "Quellix.MessageIsUnchanged"
        const char16_t* storedVersion;     // "Quellix.FromServerVersion", null: absent
        const char16_t* syncIssue;         // "Quellix.SyncIssueType", null: absent
        std::optional<bool> checkoutDiffers;
        std::optional<bool> fullCheck;
        LONG version;
        LONG state;
    } cases[] = {
        {"same date and version", kServerDate, std::nullopt, u"12", nullptr, {}, {}, 12, kNone},
        {"same, marked unchanged", kServerDate, 1, u"12", nullptr, {}, {}, 12, kNone},
        {"same, marked unchanged by 0xFF", kServerDate, 0xFF, u"12", nullptr, {}, {}, 12, kNone},
        {"same, changed locally", kServerDate, 0, u"12", nullptr, {}, {}, 12, kClient},
        {"version text differs", kServerDate, std::nullopt, u"0012", nullptr, {}, {}, 12, kServer},
        {"version differs, changed locally", kServerDate, 0, u"13", nullptr, {}, {}, 12, kBoth},
        {"no stored version", kServerDate, std::nullopt, nullptr, nullptr, {}, {}, 12, kNone},
        {"no stored version, changed locally",
         kServerDate,
         0,
         nullptr,
         nullptr,
         {},
         {},
         12,
         kClient},
        {"version as unsigned",
         kServerDate,
         std::nullopt,
         u"4294967295",
         nullptr,
         {},
         {},
         -1,
         kNone},
        {"check-out user differs", kServerDate, std::nullopt, u"12", nullptr, true, false, 12,
         kServer},
        {"check-out differs, full check clears", kServerDate, std::nullopt, u"12", nullptr, true,
         true, 12, kNone},
        {"dates differ", kServerDate - 1, std::nullopt, u"12", nullptr, {}, {}, 12, kServer},
        {"dates differ, changed locally", kServerDate - 1, 0, u"12", nullptr, {}, {}, 12, kBoth},
        {"dates differ, conflict", kServerDate - 1, 1, u"12", u"CONFLICT", {}, {}, 12, kBoth},
        {"dates differ, lower-case conflict",
         kServerDate - 1,
         1,
         u"12",
         u"conflict",
         {},
         {},
         12,
         kServer},
        {"dates differ, full check, same version",
         kServerDate - 1,
         0,
         u"12",
         nullptr,
         {},
         true,
         12,
         kClient},
        {"dates differ, full check, other version",
         kServerDate - 1,
         std::nullopt,
         u"11",
         nullptr,
         {},
         true,
         12,
         kServer},
        {"uploaded: no local date",
         std::nullopt,
         std::nullopt,
         u"12",
         nullptr,
         {},
         {},
         12,
         kServer},
        {"uploaded, changed locally", std::nullopt, 0, u"12", nullptr, {}, {}, 12, kBoth},
        {"uploaded, marked unchanged", -1.0, 1, u"12", nullptr, {}, {}, 12, kServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script().listing.items[0].version = c.version;
        Script().checkoutUserDiffers = c.checkoutDiffers;
        Script().filterFullCheckHasNoChanges = c.fullCheck;
        List();
        HostMap item;
        if (c.localDate) {
            item->SetDate(u"RemoteFileLastModified", *c.localDate);
        }
        if (c.unchanged) {
            item->SetBool(u"Quellix.MessageIsUnchanged", *c.unchanged);
        }
        if (c.storedVersion != nullptr) {
            item->SetStr(u"Quellix.FromServerVersion", c.storedVersion);
        }
        if (c.syncIssue != nullptr) {
            item->SetStr(u"Quellix.SyncIssueType", c.syncIssue);
        }
        LONG state = -7;
        EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), S_OK);
        EXPECT_EQ(state, c.state);
    }
}

TEST_F(ChangeDetection, HooksAreAskedOnlyWhereTheyDecide) {
    List();
    HostMap same;
    same->SetDate(u"RemoteFileLastModified", kServerDate);
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(0, same, &state), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("CheckoutUserDiffers 0 map"));
    EXPECT_THAT(same->Calls(), ElementsAre("get_ItemBool Quellix.MessageIsUnchanged",
                                           "get_ItemDate RemoteFileLastModified",
                                           "get_ItemExists Quellix.FromServerVersion"));

    Filter().ClearCalls();
    HostMap differs;
    differs->SetDate(u"RemoteFileLastModified", kServerDate + 0.5);
    EXPECT_EQ(filter_->raw_HasChanges(0, differs, &state), S_OK);
    EXPECT_EQ(state, kServer);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("FilterFullCheckHasNoChanges 0 map", "GetItemRemoteVersion 0"));
}

TEST_F(ChangeDetection, UnreadableStoredVersionFailsWithoutAState) {
    testsupport::LogCapture capture;
    List();
    HostMap item;
    item->SetDate(u"RemoteFileLastModified", kServerDate);
    item->SetStr(u"Quellix.FromServerVersion", u"12");
    item->Fail(MapOp::GetItemStr, u"Quellix.FromServerVersion", E_ACCESSDENIED);
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), E_FAIL);
    EXPECT_EQ(state, -7);
    EXPECT_TRUE(capture.Contains(":Failed to get QuellixFromServerVersion Property80070005"));
}

TEST_F(ChangeDetection, FailedExistenceQueryIsTheResult) {
    List();
    HostMap item;
    item->SetDate(u"RemoteFileLastModified", kServerDate);
    item->Fail(MapOp::GetItemExists, u"Quellix.FromServerVersion", E_ACCESSDENIED);
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), E_ACCESSDENIED);
    EXPECT_EQ(state, -7);
}

TEST_F(ChangeDetection, UnreadableMarksCountAsNoChangeAndNoIssue) {
    List();
    HostMap item;
    item->SetDate(u"RemoteFileLastModified", kServerDate - 1);
    item->SetBool(u"Quellix.MessageIsUnchanged", 0);
    item->SetStr(u"Quellix.SyncIssueType", u"CONFLICT");
    item->Fail(MapOp::GetItemBool, u"Quellix.MessageIsUnchanged", E_ACCESSDENIED);
    item->Fail(MapOp::GetItemStr, u"Quellix.SyncIssueType", E_ACCESSDENIED);
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), S_OK);
    EXPECT_EQ(state, kServer);
}

TEST_F(ChangeDetection, HookThrowingIsTheGuardsResult) {
    List();
    Script().throws = {{"CheckoutUserDiffers", E_ABORT}};
    HostMap item;
    item->SetDate(u"RemoteFileLastModified", kServerDate);
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), E_ABORT);
    EXPECT_EQ(state, -7);
}

TEST_F(ChangeDetection, UnknownServerDateFailsAndIsLoggedOnce) {
    Script().listing.items[0].lastModified.reset();
    List();
    HostMap item;
    LONG state = -7;
    {
        testsupport::LogCapture capture;
        EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), E_FAIL);
        EXPECT_TRUE(
            capture.Contains("LSBaseFileSyncFilter::CacheLastModified: Unable to get Last "
                             "Modified Date for Remote File: folder/a"));
    }
    testsupport::LogCapture capture;
    EXPECT_EQ(filter_->raw_HasChanges(0, item, &state), E_FAIL);
    EXPECT_FALSE(capture.Contains("Unable to get Last Modified Date"));
    EXPECT_EQ(state, -7);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("GetItemRemoteLocation 0", "GetLastModifiedDateRemote folder/a"));
    EXPECT_TRUE(item->Calls().empty());
    EXPECT_EQ(Filter()._lastModifiedCache.at(0), ScriptedSyncFilter::NoRemoteDate);
}

TEST_F(ChangeDetection, ServerDateFromTheHookIsConvertedAndCached) {
    const struct {
        SYSTEMTIME time;
        DATE date;
    } cases[] = {
        {SYSTEMTIME{2024, 3, 0, 5, 12, 0, 0, 0}, kServerDate},
        {SYSTEMTIME{1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},
        {SYSTEMTIME{9999, 12, 0, 31, 0, 0, 0, 0}, 2958465.0},
        // Fields that make no date count as an unknown date.
        {SYSTEMTIME{2024, 13, 0, 5, 12, 0, 0, 0}, ScriptedSyncFilter::NoRemoteDate},
    };
    for (const auto& c : cases) {
        Script().listing.items[0].lastModified.reset();
        Script().remoteDates = {{u"folder/a", c.time}};
        List();
        EXPECT_EQ(Filter().CacheLastModified(0), c.date);
        EXPECT_EQ(Filter().CacheLastModified(0), c.date);
        EXPECT_THAT(Filter().Calls(),
                    ElementsAre("GetItemRemoteLocation 0", "GetLastModifiedDateRemote folder/a"));
    }
}

TEST_F(ChangeDetection, ListedDateIsUsedWithoutAskingTheHook) {
    List();
    EXPECT_EQ(Filter().CacheLastModified(0), kServerDate);
    EXPECT_THAT(Filter().Calls(), Not(Contains("GetLastModifiedDateRemote folder/a")));
}

TEST_F(ChangeDetection, NoRemoteDateLiesPastTheLastDate) {
    EXPECT_GT(ScriptedSyncFilter::NoRemoteDate, 2958465.0);
    SYSTEMTIME time{};
    EXPECT_FALSE(VariantTimeToSystemTime(ScriptedSyncFilter::NoRemoteDate, &time));
}

TEST_F(ChangeDetection, RefusesBadArguments) {
    List();
    HostMap item;
    LONG state = -7;
    EXPECT_EQ(filter_->raw_HasChanges(1, item, &state), E_INVALIDARG);
    EXPECT_EQ(filter_->raw_HasChanges(0, nullptr, &state), E_POINTER);
    EXPECT_EQ(filter_->raw_HasChanges(0, item, nullptr), E_POINTER);
    EXPECT_EQ(state, -7);
}

}  // namespace
