// Folder properties through the test host's call log: the main folder, the identity and full
// property set of listed sub-folders, and the folder's browser address.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "platform/text/CodePage.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testsupport::HostMap;
using testsupport::MapOp;

// Mask text written when the folder is not read-only and the hook gives an empty mask; the cases
// below compare the written value against it as text.
constexpr const char* kFullMaskText = "0x7FFFFFFFFFFFFFFF";
// Mask text written instead when the read-only question answers yes and the hook gives no mask of
// its own.
constexpr const char* kReadOnlyMaskText = "0x0000000000000001";

// ---- Main folder ----

// The rows written to every main folder, up to its address.
std::vector<std::string> MainIdentityRows() {
    // The tests compare whole call logs, so these rows and their order must match the filter's
    // write order exactly; the fixture's location appears both as RepositoryLocation and as
    // FolderLocation.
    return {"put_ItemStr Quellix.RepositoryType=TEST",
            "put_ItemStr Quellix.RepositoryTypeDisplayName=TEST",
            "put_ItemStr Quellix.RepositoryLocation=repo\\Main",
            "put_ItemStr KIVO.RepositoryOriginalLocation=original",
            "put_ItemStr Quellix.FolderLocation=repo\\Main"};
}

// `rows` followed by `more`.
std::vector<std::string> Joined(std::vector<std::string> rows,
                                const std::vector<std::string>& more) {
    // rows is taken by value, so the caller's list is left as it was and the result can be built
    // in one expression.
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Sets the two filter fields that every main-folder write reads, so the identity rows always carry
// the same location and original-location values.
class MainFolder : public testsupport::ScriptedFilterTest {
protected:
    MainFolder() {
        Filter()._folderLocation = u"repo\\Main";
        Filter()._startPointText = u"original";
    }

    // Host-side map the filter writes into; its call log is what most tests here compare.
    HostMap folder_;
};

// Every optional input is switched on, so the full row sequence shows: the URL row comes from the
// scripted address, DisableFolderCreation from canAddFolders being false, NoDocsAllowed from docs
// being refused, CTInfo and the root pairs from the fields set here. The pairs come out as B
// before isListFolder although they are given the other way round, and the isListFolder pair
// brings the SPIsList flag after them.
TEST_F(MainFolder, WritesEveryRowInOrderAndBecomesTheRepositoryMap) {
    Script().folderUrls = {{u"repo\\Main", u"https://host/main"}};
    Script().canAddFolders = false;
    Script().areDocsAllowedInMainFolder = false;
    Filter()._ctInfo = u"<ct/>";
    Filter()._nameValuePairsForRootFolder = {{u"isListFolder", u"yes"}, {u"B", u"2"}};
    HostMap repository;
    // Gives the filter an earlier repository map, so the test can check that the map is replaced
    // and the filter's reference on it is let go.
    Filter()._repositoryMap = repository.ptr;

    EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder_), S_OK);
    EXPECT_EQ(folder_->Calls(),
              Joined(MainIdentityRows(),
                     {"put_ItemStr Quellix.FolderLocationUrl=https://host/main",
                      "put_ItemNum Quellix.SyncDisabled=0", "put_ItemNum Quellix.MainFolder=1",
                      std::string("put_ItemStr KIVO.PermMask2=") + kFullMaskText,
                      "put_ItemBool KIVO.DisableFolderCreation=1", "put_ItemStr CTInfo=<ct/>",
                      "put_ItemStr B=2", "put_ItemStr isListFolder=yes", "put_ItemBool SPIsList=1",
                      "put_ItemBool Quellix.NoDocsAllowed=1"}));
    EXPECT_EQ(Filter()._repositoryMap, folder_.ptr);
    // Only the test's own reference is left on the earlier map, so the filter released the one it
    // held when the folder map took its place.
    EXPECT_EQ(repository->Refs(), 1u);
    // The main folder's address is asked with index -1.
    EXPECT_THAT(Filter().Calls(), Contains("GetFolderUrl repo\\Main -1"));
}

// With the fixture defaults none of the URL, folder-creation, CTInfo, pair, list or no-docs rows
// are written; only the three unconditional rows follow the identity.
TEST_F(MainFolder, LeavesOutTheConditionalRows) {
    EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder_), S_OK);
    EXPECT_EQ(folder_->Calls(),
              Joined(MainIdentityRows(),
                     {"put_ItemNum Quellix.SyncDisabled=0", "put_ItemNum Quellix.MainFolder=1",
                      std::string("put_ItemStr KIVO.PermMask2=") + kFullMaskText}));
}

// When _mainFolderPass is set, raw_SetItemProperties writes the main folder instead of an item,
// and index 7 succeeds although nothing was listed.
TEST_F(MainFolder, IsWrittenByTheItemWriterDuringAMainFolderPass) {
    Filter()._mainFolderPass = true;
    EXPECT_EQ(filter_->raw_SetItemProperties(7, folder_), S_OK);
    EXPECT_EQ(folder_->Str(u"Quellix.RepositoryLocation"), u"repo\\Main");
    EXPECT_EQ(Filter()._repositoryMap, folder_.ptr);
}

// An empty hook mask gives the full mask, or the read-only mask plus a log line when the folder is
// read-only; a non-empty hook mask is written as it stands and, even for a read-only folder, no
// read-only line is logged.
TEST_F(MainFolder, PermissionMaskComesFromTheHook) {
    const struct {
        bool readOnly;
        const char16_t* hookMask;
        const char* written;
        bool readOnlyLine;
    } cases[] = {
        {false, u"", kFullMaskText, false},
        {true, u"", kReadOnlyMaskText, true},
        {true, u"0x0000000000000002", "0x0000000000000002", false},
        {false, u"0x5", "0x5", false},
    };
    // Each case gets a fresh map and log capture, so rows and log lines of an earlier case cannot
    // satisfy a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        testsupport::LogCapture capture;
        HostMap folder;
        // Cleared every round because the previous case may have marked the folder read-only.
        Script().readOnly.clear();
        if (c.readOnly) {
            Script().readOnly = {u"repo\\Main"};
        }
        Script().permissionMasks = {{u"repo\\Main", c.hookMask}};
        EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder), S_OK);
        EXPECT_EQ(folder->Str(u"KIVO.PermMask2"), CStdStr(c.written));
        EXPECT_EQ(capture.Contains("raw_SetMainFolderProperties : folder is readonly"),
                  c.readOnlyLine);
    }
}

// Each case fails one put with E_ACCESSDENIED and checks that it is returned, logged and that no
// later put follows. The count traces the order: with no address scripted, RepositoryLocation is
// the third identity row (3), MainFolder comes after five identity rows and SyncDisabled (7), then
// PermMask2 (8), DisableFolderCreation (9), CTInfo (10), the Extra pair (11) and NoDocsAllowed
// (12).
TEST_F(MainFolder, FailingWriteEndsTheWriteWithItsHResultAfterItsLine) {
    Script().canAddFolders = false;
    Script().areDocsAllowedInMainFolder = false;
    Filter()._ctInfo = u"ct";
    Filter()._nameValuePairsForRootFolder = {{u"Extra", u"1"}};
    const struct {
        MapOp op;
        const char16_t* name;
        const char* logged;
        std::size_t calls;  // calls the folder map receives, the failing one included
    } cases[] = {
        {MapOp::PutItemStr, u"Quellix.RepositoryLocation",
         "raw_SetMainFolderProperties: put_ItemStr failed ", 3},
        {MapOp::PutItemNum, u"Quellix.MainFolder",
         "raw_SetMainFolderProperties: put_ItemNum failed ", 7},
        {MapOp::PutItemStr, u"KIVO.PermMask2",
         "raw_SetMainFolderProperties: put_ItemStr for permissions failed ", 8},
        {MapOp::PutItemBool, u"KIVO.DisableFolderCreation",
         "Failed to set foldercreation property on repository ", 9},
        {MapOp::PutItemStr, u"CTInfo", ": put_ItemStr failed ", 10},
        {MapOp::PutItemStr, u"Extra", "_nameValuePairsForRootFolder put_ItemStr failed ", 11},
        {MapOp::PutItemBool, u"Quellix.NoDocsAllowed",
         "raw_SetMainFolderPropertiesFailed to set QuellixNoDocsAllowed property on folder ", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        testsupport::LogCapture capture;
        HostMap folder;
        // Only puts of this kind on this name fail; every other put succeeds.
        folder->Fail(c.op, c.name, E_ACCESSDENIED);
        EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder), E_ACCESSDENIED);
        EXPECT_EQ(folder->Calls().size(), c.calls);
        // Each log line ends with the returned HRESULT in hex, 80070005 being E_ACCESSDENIED.
        EXPECT_TRUE(capture.Contains(std::string(c.logged) + "80070005"));
    }
}

// The read-only question is asked after MainFolder is written and before the mask, so its failure
// stops the write before PermMask2 and is returned without any line carrying the code.
TEST_F(MainFolder, FailingReadOnlyQuestionIsReturnedWithoutALine) {
    testsupport::LogCapture capture;
    Script().isItemReadOnly = E_ACCESSDENIED;
    EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder_), E_ACCESSDENIED);
    EXPECT_FALSE(folder_->Has(u"KIVO.PermMask2"));
    EXPECT_TRUE(folder_->Has(u"Quellix.MainFolder"));
    EXPECT_FALSE(capture.Contains("80070005"));
}

// A failed SPIsList write does not change the S_OK result, and the pair itself is still written.
TEST_F(MainFolder, FailingListFlagWriteIsPassedOver) {
    Filter()._nameValuePairsForRootFolder = {{u"IsListFolder", u"1"}};
    folder_->Fail(MapOp::PutItemBool, u"SPIsList", E_ACCESSDENIED);
    EXPECT_EQ(Filter().raw_SetMainFolderProperties(folder_), S_OK);
    EXPECT_EQ(folder_->Str(u"IsListFolder"), u"1");
}

// A null map returns E_POINTER and leaves _repositoryMap unset.
TEST_F(MainFolder, NullMapIsRefused) {
    EXPECT_EQ(Filter().raw_SetMainFolderProperties(nullptr), E_POINTER);
    EXPECT_FALSE(Filter()._repositoryMap);
}

// ---- Listed sub-folders ----

class SubFolders : public testsupport::ScriptedFilterTest {
protected:
    // The parent's short item id is set and one sub-folder, Sub at parent/sub, is listed, so index
    // 0 is the only valid index.
    SubFolders() {
        parent_->SetStr(u"Quellix.FromServerShortItemId", u"parent");
        Script().listing.subFolders = {{u"Sub", u"parent/sub"}};
    }

    // Lists the parent folder and clears the logs.
    void List() { ASSERT_EQ(ListFolder(parent_), S_OK); }
    // Writes the full properties of listed sub-folder index into subFolder_.
    HRESULT SetProperties(USHORT index = 0) {
        return filter_->raw_SetSubFolderProperties(index, subFolder_);
    }

    HostMap parent_;
    HostMap subFolder_;
};

// UniqueId is the hash of the sub-folder's location and VersionId is always 1 here; the last check
// shows the hash does not depend on letter case, since the upper-cased location gives the same id.
TEST_F(SubFolders, BasicPropsGiveTheIdentity) {
    List();
    EXPECT_EQ(filter_->raw_GetSubFolderBasicProps(0, subFolder_), S_OK);
    EXPECT_THAT(subFolder_->Calls(),
                ElementsAre("put_ItemStr UniqueId=" +
                                platform::Utf16ToUtf8(CLSHash::GetHashForString(u"parent/sub")),
                            "put_ItemNum VersionId=1", "put_ItemStr DisplayName=Sub",
                            "put_ItemStr Quellix.RepositoryLocation=parent/sub"));
    EXPECT_EQ(subFolder_->Str(u"UniqueId"), CLSHash::GetHashForString(u"PARENT/SUB"));
}

// With every string put failing the call still answers S_OK and the number write still lands.
TEST_F(SubFolders, BasicPropsIgnoreFailedWrites) {
    List();
    subFolder_->FailAll(MapOp::PutItemStr, E_ACCESSDENIED);
    EXPECT_EQ(filter_->raw_GetSubFolderBasicProps(0, subFolder_), S_OK);
    EXPECT_EQ(subFolder_->Num(u"VersionId"), 1);
}

// Gathered values are filtered and converted: TEST-RecordNumber is kept while test-lower and Other
// are not, both kivo names are kept as given, 12abc becomes the number 12 from its leading digits,
// x1 becomes 0, and IsListFolder brings the SPIsList flag.
TEST_F(SubFolders, WritesIdentityMaskGatheredNumbersAndOwnProperties) {
    Script().listing.subFolders[0].properties = {
        {u"TEST-RecordNumber", u"R1"},
        {u"kivo.recordtype", u"Doc"},
        {u"Kivo.AddFolderRecordType", u"Box"},
        {u"test-lower", u"no"},
        {u"Other", u"no"},
        {u"IsListFolder", u"1"},
        {u"KIVO.CustomDirectoryIconIndex", u"12abc"},
        {u"Quellix.BackgroundSyncDisabled", u"x1"},
    };
    Script().folderUrls = {{u"parent/sub", u"https://host/sub"}};
    Script().usesRemoteFileIds = true;
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    // Identity, address, file name and id come first, then mask, numbers and flag; the gathered
    // strings follow in ordinal key order, which puts Kivo before TEST before kivo.
    EXPECT_THAT(subFolder_->Calls(),
                ElementsAre("put_ItemStr Quellix.RepositoryType=TEST",
                            "put_ItemStr Quellix.RepositoryLocation=parent/sub",
                            "put_ItemStr Quellix.FolderLocation=parent/sub",
                            "put_ItemStr Quellix.FolderLocationUrl=https://host/sub",
                            "put_ItemStr Quellix.FromServerFileName=Sub",
                            "put_ItemStr Quellix.FromServerFileId=parent/sub",
                            std::string("put_ItemStr KIVO.PermMask2=") + kFullMaskText,
                            "put_ItemNum KIVO.CustomDirectoryIconIndex=12",
                            "put_ItemNum Quellix.BackgroundSyncDisabled=0",
                            "put_ItemBool SPIsList=1", "put_ItemStr Kivo.AddFolderRecordType=Box",
                            "put_ItemStr TEST-RecordNumber=R1", "put_ItemStr kivo.recordtype=Doc"));
    // Hook order: location, filter name for the repository type, address with index 0, the
    // remote-id question, read-only question, the sub-folder hook given the map, then filter name
    // again and the docs question.
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("GetSubFolderRemoteLocation 0", "GetFilterName",
                            "GetFolderUrl parent/sub 0", "UsesRemoteFileIds",
                            "isItemReadOnly parent/sub", "SetFilterSubFolderProperties 0 map",
                            "GetFilterName", "AreDocsAllowedInSubFolder"));
}

// A failed RepositoryType put skips the rest of the identity block, so no locations, address, name
// or id and no address hook call; the mask and NoDocsAllowed still follow and the result stays
// S_OK.
TEST_F(SubFolders, FailedRepositoryTypeSkipsTheIdentityOnly) {
    Script().areDocsAllowedInSubFolder = false;
    List();
    subFolder_->Fail(MapOp::PutItemStr, u"Quellix.RepositoryType", E_ACCESSDENIED);
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(subFolder_->Calls(),
                ElementsAre("put_ItemStr Quellix.RepositoryType=TEST",
                            std::string("put_ItemStr KIVO.PermMask2=") + kFullMaskText,
                            "put_ItemBool Quellix.NoDocsAllowed=1"));
    EXPECT_THAT(Filter().Calls(), Not(Contains("GetFolderUrl parent/sub 0")));
}

// Only the exact text 1 forces read-only: it writes the read-only mask without asking the
// read-only hook, while true, 01 and a space before 1 ask the hook and, with no read-only answer,
// get the full mask.
TEST_F(SubFolders, OnlyTheTextOneForcesReadOnly) {
    const struct {
        const char16_t* forceReadOnly;
        bool hookAsked;
        const char* written;
    } cases[] = {
        {u"1", false, kReadOnlyMaskText},
        {u"true", true, kFullMaskText},
        {u"01", true, kFullMaskText},
        {u" 1", true, kFullMaskText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.forceReadOnly));
        Script().listing.subFolders[0].properties = {{u"forceReadOnly", c.forceReadOnly}};
        List();
        EXPECT_EQ(SetProperties(), S_OK);
        EXPECT_EQ(subFolder_->Str(u"KIVO.PermMask2"), CStdStr(c.written));
        const bool asked = std::find(Filter().Calls().begin(), Filter().Calls().end(),
                                     "isItemReadOnly parent/sub") != Filter().Calls().end();
        EXPECT_EQ(asked, c.hookAsked);
    }
}

// First the read-only answer gives the read-only mask; on the second write the scripted hook mask
// replaces it, the same rule as for the main folder.
TEST_F(SubFolders, HookMaskAndReadOnlyAnswerAreUsedAsForTheMainFolder) {
    Script().readOnly = {u"parent/sub"};
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_EQ(subFolder_->Str(u"KIVO.PermMask2"), CStdStr(kReadOnlyMaskText));
    Script().permissionMasks = {{u"parent/sub", u"0x0000000000000002"}};
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_EQ(subFolder_->Str(u"KIVO.PermMask2"), u"0x0000000000000002");
}

// S_FALSE from the sub-folder hook is returned as the result, not treated as a failure, and the
// mask is still the last put.
TEST_F(SubFolders, WithoutGatheredMapWritesTheRestAndAnswersTheLastResult) {
    Script().setFilterSubFolderProperties = S_FALSE;
    List();
    EXPECT_EQ(SetProperties(), S_FALSE);
    EXPECT_EQ(subFolder_->Calls().back(),
              std::string("put_ItemStr KIVO.PermMask2=") + kFullMaskText);
}

// Each case fails one step with E_ACCESSDENIED and checks it is returned and logged; the icon and
// sync values are gathered so their number writes happen, and docs are refused so NoDocsAllowed is
// written.
TEST_F(SubFolders, FailuresAreLoggedAndReturned) {
    Script().listing.subFolders[0].properties = {{u"KIVO.CustomDirectoryIconIndex", u"3"},
                                                 {u"Quellix.BackgroundSyncDisabled", u"1"}};
    Script().areDocsAllowedInSubFolder = false;
    List();
    const struct {
        HRESULT readOnlyHook;
        HRESULT subFolderHook;
        MapOp op;
        const char16_t* name;  // the failing write, when not empty
        const char* logged;
    } cases[] = {
        {E_ACCESSDENIED, S_OK, MapOp::PutItemStr, u"",
         "raw_SetSubFolderProperties: isItemReadOnly failed 80070005"},
        {S_OK, S_OK, MapOp::PutItemStr, u"KIVO.PermMask2",
         "raw_SetSubFolderProperties: put_ItemStr for permissions failed 80070005"},
        {S_OK, E_ACCESSDENIED, MapOp::PutItemStr, u"",
         "raw_SetSubFolderProperties: put_ItemStr for SetFilterSubFolderProperties failed "
         "80070005"},
        {S_OK, S_OK, MapOp::PutItemNum, u"KIVO.CustomDirectoryIconIndex",
         "raw_SetSubFolderPropertiesFailed to set KIVOCustomDirectoryIconIndexPropName property "
         "on property map"},
        {S_OK, S_OK, MapOp::PutItemNum, u"Quellix.BackgroundSyncDisabled",
         "raw_SetSubFolderPropertiesFailed to set RepositoryBackgroundSyncDisabledPropName "
         "property on property map"},
        {S_OK, S_OK, MapOp::PutItemBool, u"Quellix.NoDocsAllowed",
         "raw_SetSubFolderPropertiesFailed to set QuellixNoDocsAllowed property on folder "
         "80070005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        testsupport::LogCapture capture;
        Script().isItemReadOnly = c.readOnlyHook;
        Script().setFilterSubFolderProperties = c.subFolderHook;
        HostMap subFolder;
        // An empty name means the failure comes from a hook, so no map put is made to fail.
        if (*c.name != u'\0') {
            subFolder->Fail(c.op, c.name, E_ACCESSDENIED);
        }
        EXPECT_EQ(filter_->raw_SetSubFolderProperties(0, subFolder), E_ACCESSDENIED);
        EXPECT_TRUE(capture.Contains(c.logged));
    }
}

// Failing puts of gathered properties and of SPIsList leave the result at S_OK.
TEST_F(SubFolders, GatheredWritesAndListFlagAreNotChecked) {
    Script().listing.subFolders[0].properties = {{u"TEST-A", u"1"}, {u"IsListFolder", u"1"}};
    List();
    subFolder_->Fail(MapOp::PutItemStr, u"TEST-A", E_ACCESSDENIED);
    subFolder_->Fail(MapOp::PutItemBool, u"SPIsList", E_ACCESSDENIED);
    EXPECT_EQ(SetProperties(), S_OK);
}

// Only index 0 is listed, so index 1 returns E_INVALIDARG before any put or hook call.
TEST_F(SubFolders, IndexBeyondTheListingIsRefused) {
    List();
    EXPECT_EQ(SetProperties(1), E_INVALIDARG);
    EXPECT_EQ(filter_->raw_GetSubFolderBasicProps(1, subFolder_), E_INVALIDARG);
    EXPECT_THAT(subFolder_->Calls(), IsEmpty());
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// ---- Browser address ----

TEST_F(SubFolders, FolderUrlFailuresAreThrownAfterTheirLine) {
    // A failing address hook is logged and thrown as a bare HRESULT before any put; then with
    // S_FALSE but an address scripted, the put is still made and its failure is thrown after its
    // own line.
    testsupport::LogCapture capture;
    Script().folderUrls = {{u"x", u"https://x"}};
    Script().getFolderUrl = E_ACCESSDENIED;
    EXPECT_EQ(ThrownBareHResult([&] { Filter().SetupFolderUrl(u"x", 4, subFolder_); }),
              E_ACCESSDENIED);
    EXPECT_TRUE(
        capture.Contains("LSBaseFileSyncFilter::SetupFolderUrl: GetFolderUrl failed 80070005"));
    EXPECT_THAT(subFolder_->Calls(), IsEmpty());

    Script().getFolderUrl = S_FALSE;
    subFolder_->Fail(MapOp::PutItemStr, u"Quellix.FolderLocationUrl", E_OUTOFMEMORY);
    EXPECT_EQ(ThrownBareHResult([&] { Filter().SetupFolderUrl(u"x", 4, subFolder_); }),
              E_OUTOFMEMORY);
    EXPECT_TRUE(capture.Contains("SetupFolderUrl: put_ItemStr failed 8007000e"));
}

// With S_FALSE and no address scripted nothing is put, nothing is thrown, and the hook's S_FALSE
// is the return value.
TEST_F(SubFolders, FolderUrlWithoutAddressAnswersTheHook) {
    Script().getFolderUrl = S_FALSE;
    HRESULT hr = S_OK;
    EXPECT_EQ(ThrownBareHResult([&] { hr = Filter().SetupFolderUrl(u"x", -1, subFolder_); }), S_OK);
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_THAT(subFolder_->Calls(), IsEmpty());
}

}  // namespace
