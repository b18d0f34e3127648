/*
 * Tests the HPRMSync settings: their defaults, the caching of values from the first read, the
 * replacement of page sizes below 1 by 1000, MaxItems as an item limit with negative values
 * meaning no limit, and the CanAddFolders hook. The last tests check how CanAddFolders shapes the
 * main-folder properties the base writes for MainFolderFilter.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/ScriptedFilterTest.h"

namespace {

using testsupport::HostMap;
using testsupport::HprmFilterTest;

using KIVOHPRMSyncSettingsTest = HprmFilterTest;

// Counts captured log lines that contain the fragment, to tell a line written once from one
// written twice.
int CountLines(const testsupport::LogCapture& log, const std::string& fragment) {
    const auto lines = log.Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.text.find(fragment) != std::string::npos;
    }));
}

TEST_F(KIVOHPRMSyncSettingsTest, EachSettingHasItsDefault) {
    EXPECT_EQ(GetPageSize(), 1000);
    EXPECT_EQ(GetMaxItems(), 0);
    EXPECT_TRUE(GetSeparateSyncBatches());
    EXPECT_FALSE(GetStreamSearch());
    EXPECT_TRUE(GetCanAddFolders());
    // The default limit of 0 means no limit, so even a million items do not reach it.
    EXPECT_FALSE(IsMaxItemsReached(1'000'000));
}

TEST_F(KIVOHPRMSyncSettingsTest, SettingsAreReadOnceAndKeptAfterTheFileChanges) {
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000003", "\"HPRMSync.MaxItems\"=dword:00000005",
                   "\"HPRMSync.SeparateSyncBatches\"=dword:00000000",
                   "\"HPRMSync.StreamSearch\"=dword:00000001",
                   "\"HPRMSync.CanAddFolders\"=dword:00000000"});
    const auto check = [] {
        EXPECT_EQ(GetPageSize(), 3);
        EXPECT_EQ(GetMaxItems(), 5);
        EXPECT_FALSE(GetSeparateSyncBatches());
        EXPECT_TRUE(GetStreamSearch());
        EXPECT_FALSE(GetCanAddFolders());
    };
    check();
    // Every value differs from the first write, yet check still passes: the values were kept from
    // the first read.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000007", "\"HPRMSync.MaxItems\"=dword:00000000",
                   "\"HPRMSync.SeparateSyncBatches\"=dword:00000001",
                   "\"HPRMSync.StreamSearch\"=dword:00000000",
                   "\"HPRMSync.CanAddFolders\"=dword:00000001"});
    check();
}

TEST_F(KIVOHPRMSyncSettingsTest, APageSizeBelowOneIsTakenAsTheDefault) {
    // A start index that never advances would list a server that keeps saying "more" forever.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000000"});
    EXPECT_EQ(GetPageSize(), 1000);
    EXPECT_TRUE(log_.Contains("HPRMSync.PageSize 0 is below 1, using 1000"));
}

TEST_F(KIVOHPRMSyncSettingsTest, ANegativePageSizeIsTakenAsTheDefault) {
    // The dword is read as the signed value -2, which the log line shows.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:fffffffe"});
    EXPECT_EQ(GetPageSize(), 1000);
    EXPECT_TRUE(log_.Contains("HPRMSync.PageSize -2 is below 1, using 1000"));
}

TEST_F(KIVOHPRMSyncSettingsTest, TheItemLimitIsReachedAtItsValue) {
    WriteSettings({"\"HPRMSync.MaxItems\"=dword:00000005"});
    const struct {
        LONG count;
        bool reached;
    } cases[] = {{0, false}, {4, false}, {5, true}, {6, true}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsMaxItemsReached(c.count), c.reached) << c.count;
    }
}

TEST_F(KIVOHPRMSyncSettingsTest, ANegativeItemLimitIsNoLimit) {
    // All bits set reads as -1, which means no limit at any count.
    WriteSettings({"\"HPRMSync.MaxItems\"=dword:ffffffff"});
    EXPECT_EQ(GetMaxItems(), -1);
    EXPECT_FALSE(IsMaxItemsReached(0));
    EXPECT_FALSE(IsMaxItemsReached(1'000'000));
}

TEST_F(KIVOHPRMSyncSettingsTest, TheCanAddFoldersHookLogsItsValueOnce) {
    EXPECT_TRUE(Filter().CanAddFolders());
    EXPECT_TRUE(Filter().CanAddFolders());
    EXPECT_EQ(CountLines(log_, "HPRM CanAddFolders: 1"), 1);
    // The setting's own reader logs at every call.
    EXPECT_TRUE(GetCanAddFolders());
    // One more line after the direct read, while the two hook calls above wrote only one.
    EXPECT_EQ(CountLines(log_, "HPRM CanAddFolders: 1"), 2);
}

// A filter whose main folder has no URL, is writable and takes documents (no database to
// ask), so that the base reaches the folder-creation flag.
class MainFolderFilter : public testsupport::TestHprmFilter {
protected:
    bool AreDocsAllowedInMainFolder() override { return true; }
    // An empty URL with S_OK, so the base asks no server for the main folder.
    HRESULT GetFolderUrl(const CStdStr&, CStdStr& url, LONG) override {
        url.clear();
        return S_OK;
    }
    HRESULT isItemReadOnly(const CStdStr&, bool* readOnly, CStdStr*) override {
        *readOnly = false;
        return S_OK;
    }
};

// The main folder's properties as the base writes them for a filter of `MainFolderFilter`.
HostMap WriteMainFolder() {
    auto* object = testsupport::HprmObjectOf<MainFolderFilter>::Create();
    // The smart pointer takes over the reference from Create without adding one, so the object is
    // released when the function returns.
    const ILSSyncFilter2Ptr held(object, false);
    HostMap folder;
    EXPECT_EQ(object->raw_SetMainFolderProperties(folder), S_OK);
    return folder;
}

TEST_F(KIVOHPRMSyncSettingsTest, FoldersThatCannotBeAddedDisableFolderCreation) {
    WriteSettings({"\"HPRMSync.CanAddFolders\"=dword:00000000"});
    const HostMap folder = WriteMainFolder();
    // The flag is stored as 1.
    EXPECT_EQ(folder->Bool(u"KIVO.DisableFolderCreation"), 1);
}

TEST_F(KIVOHPRMSyncSettingsTest, FoldersThatCanBeAddedLeaveFolderCreationAlone) {
    const HostMap folder = WriteMainFolder();
    EXPECT_FALSE(folder->Has(u"KIVO.DisableFolderCreation"));
    // The folder is still marked as the main folder when creation stays allowed.
    EXPECT_EQ(folder->Num(u"Quellix.MainFolder"), 1);
}

}  // namespace
