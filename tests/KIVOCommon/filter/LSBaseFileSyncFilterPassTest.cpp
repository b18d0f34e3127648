// Pass control through the test host and the scripted filter: opening and closing syncs,
// start points by folder and by text, content modes, re-listing, more items and deletion
// questions.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TestStartPointProvider.h"

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testsupport::HostMap;
using testsupport::ScriptedElement;
using testsupport::ScriptedSyncFilter;
using testsupport::TestStartPointProvider;

// The filter counts a flag as set only when it equals VARIANT_TRUE (-1). The content mode cases
// also pass 1 to show that any other nonzero value counts as not set.
constexpr VARIANT_BOOL kSet = VARIANT_TRUE;
constexpr VARIANT_BOOL kNotSet = VARIANT_FALSE;

// The _bstr_t is built with false, so it takes over the BSTR without copying it and frees it when
// held goes out of scope. The caller must not touch text after this returns.
std::u16string Take(BSTR text) {
    const _bstr_t held(text, false);
    return CStdStr(held);
}

// The fixture gives folder_ the short item id "folder-1", which becomes the folder location. The
// scripted listing returns one sub-folder and two items; only the first item carries a property, a
// last-modified value and a third field.
class PassControl : public testsupport::ScriptedFilterTest {
protected:
    PassControl() {
        folder_->SetStr(u"Quellix.FromServerShortItemId", u"folder-1");
        Script().listing.subFolders = {{u"Sub", u"folder-1/sub"}};
        Script().listing.items = {{u"a.doc", u"folder-1/a", {{u"TEST-Title", u"A"}}, 45000.5, 3},
                                  {u"b.doc", u"folder-1/b"}};
    }

    // The helper's arguments are in a different order from the raw call, which takes tryParse
    // before the two content flags. The trailing 4 is the start point argument checked in the
    // folder start point test.
    HRESULT StartPoint(VARIANT_BOOL noItems = kNotSet, VARIANT_BOOL noSubFolders = kNotSet,
                       VARIANT_BOOL tryParse = kNotSet) {
        return filter_->raw_SetSyncStartPoint(folder_, tryParse, noItems, noSubFolders, 4, 0);
    }
    // A null text is passed as an empty _bstr_t. The error BSTR is always handed to Take so it
    // gets freed, even when the caller does not ask for the text.
    HRESULT StartPointByString(const char16_t* text, std::u16string* errorText = nullptr) {
        BSTR error = nullptr;
        const _bstr_t startPoint = text == nullptr ? _bstr_t() : _bstr_t(text);
        const HRESULT hr = filter_->raw_SetSyncStartPointByString(startPoint, &error);
        const std::u16string given = Take(error);
        if (errorText != nullptr) {
            *errorText = given;
        }
        return hr;
    }
    HRESULT PreContent(VARIANT_BOOL noItems = kNotSet, VARIANT_BOOL noSubFolders = kNotSet) {
        return filter_->raw_PreContentSyncFolderUpdate(folder_, noItems, noSubFolders);
    }
    // How many times GetContents was called so far.
    long Listings() const {
        // This counts only the GetContents records in object_'s call list, so a test can check how
        // many listings happened without matching their mode arguments.
        return std::count_if(
            object_->Calls().begin(), object_->Calls().end(),
            [](const std::string& call) { return call.starts_with("GetContents"); });
    }

    HostMap repository_;
    HostMap folder_;
};

// Failing property hooks do not fail either call. StartSync adds a reference to the map, so the
// count goes from 1 to 2. A second StartSync releases the first map and takes the new one, and
// EndSync releases that one and clears the field. Each StartSync calls GetRepositoryProperties
// once, and only EndSync calls StoreRepositoryProperties.
TEST_F(PassControl, StartSyncHoldsTheRepositoryMapUntilEndSync) {
    Script().getRepositoryProperties = E_FAIL;
    Script().storeRepositoryProperties = E_FAIL;
    Filter()._headerOnly = true;
    EXPECT_EQ(filter_->raw_StartSync(1, repository_, 2), S_OK);
    EXPECT_EQ(Filter()._repositoryMap, repository_.ptr);
    EXPECT_EQ(repository_->Refs(), 2u);
    EXPECT_FALSE(Filter()._headerOnly);

    HostMap next;
    EXPECT_EQ(filter_->raw_StartSync(0, next, 0), S_OK);
    EXPECT_EQ(repository_->Refs(), 1u);
    EXPECT_EQ(filter_->raw_EndSync(0, 0), S_OK);
    EXPECT_FALSE(Filter()._repositoryMap);
    EXPECT_EQ(next->Refs(), 1u);
    EXPECT_THAT(Filter().Calls(), ElementsAre("GetRepositoryProperties", "GetRepositoryProperties",
                                              "StoreRepositoryProperties"));
}

// An exception from the store hook comes back as its HRESULT. The map stays held because the
// release happens after the hook.
TEST_F(PassControl, EndSyncWhoseHookThrowsKeepsTheRepositoryMap) {
    filter_->raw_StartSync(0, repository_, 0);
    Script().throws = {{"StoreRepositoryProperties", E_ABORT}};
    EXPECT_EQ(filter_->raw_EndSync(0, 0), E_ABORT);
    EXPECT_EQ(Filter()._repositoryMap, repository_.ptr);
}

// A folder start point copies the location strings and argument from the folder map, and clears
// the header-only, relist and main-folder flags. It then lists at once with the folder map, here
// in mode 2, and fills names, locations, properties and the date cache by item index.
TEST_F(PassControl, StartPointTakesTheFolderAndListsIt) {
    folder_->SetStr(u"Quellix.RepositoryLocation", u"repo");
    folder_->SetStr(u"FilterPropertyName", u"name");
    folder_->SetStr(u"FilterPropertyValue", u"value");
    Filter()._headerOnly = Filter()._relistNeeded = Filter()._mainFolderPass = true;
    EXPECT_EQ(StartPoint(), S_OK);
    ScriptedSyncFilter& filter = Filter();
    EXPECT_EQ(filter._folderLocation, u"folder-1");
    EXPECT_EQ(filter._folderMap, folder_.ptr);
    EXPECT_EQ(filter._repositoryLocation, u"repo");
    EXPECT_EQ(filter._filterPropertyName, u"name");
    EXPECT_EQ(filter._filterPropertyValue, u"value");
    EXPECT_EQ(filter._startPointArgument, 4);
    EXPECT_FALSE(filter._headerOnly || filter._relistNeeded || filter._mainFolderPass);
    EXPECT_TRUE(filter._listed);
    EXPECT_THAT(filter.Calls(), ElementsAre("GetContents map 2"));
    EXPECT_THAT(filter._subFolderNames, ElementsAre(u"Sub"));
    EXPECT_THAT(filter._itemLocations, ElementsAre(u"folder-1/a", u"folder-1/b"));
    EXPECT_EQ(filter.GetItemProperty(0, u"TEST-Title", u""), u"A");
    EXPECT_EQ(filter._lastModifiedCache.at(0), 45000.5);
    USHORT count = 0;
    filter_->raw_GetItemCount(&count);
    EXPECT_EQ(count, 2);
}

// The number in each expected GetContents record is the mode cast to int. Each expected count
// follows the fixture listing: a mode with sub-folders keeps its one sub-folder, and a mode with
// items keeps its two items. Row {1, 1} gives Both, because 1 is not VARIANT_TRUE.
TEST_F(PassControl, ContentModeComesFromTheTwoFlagsWhereOnlyVariantTrueCounts) {
    struct Case {
        VARIANT_BOOL noItems;
        VARIANT_BOOL noSubFolders;
        ContentMode mode;
        size_t subFolders;
        size_t items;
    };
    const std::vector<Case> cases = {
        {kSet, kSet, ContentMode::Nothing, 0, 0},  {kSet, kNotSet, ContentMode::SubFolders, 1, 0},
        {kNotSet, kSet, ContentMode::Items, 0, 2}, {kNotSet, kNotSet, ContentMode::Both, 1, 2},
        {1, 1, ContentMode::Both, 1, 2},           {kSet, 1, ContentMode::SubFolders, 1, 0},
    };
    for (const Case& c : cases) {
        Filter().ClearCalls();
        EXPECT_EQ(StartPoint(c.noItems, c.noSubFolders), S_OK);
        EXPECT_EQ(Filter()._contentMode, c.mode);
        EXPECT_THAT(Filter().Calls(),
                    ElementsAre("GetContents map " + std::to_string(static_cast<int>(c.mode))));
        EXPECT_EQ(Filter()._subFolderNames.size(), c.subFolders);
        EXPECT_EQ(Filter()._itemNames.size(), c.items);
    }
}

// The content mode is already SubFolders and both listed flags are already cleared when the
// location read fails. The folder map is still the first one, so the mode is set before the
// location check and the map is taken after it. No second listing follows.
TEST_F(PassControl, FolderWithoutLocationFailsBeforeTakingTheMap) {
    EXPECT_EQ(StartPoint(), S_OK);
    HostMap other;
    testsupport::LogCapture capture;
    Filter()._relistNeeded = true;
    EXPECT_EQ(filter_->raw_SetSyncStartPoint(other, 0, kSet, kNotSet, 9, 0),
              LS_HRESULT(0x80070032));
    EXPECT_TRUE(capture.Contains("Failed to get folder location"));
    EXPECT_EQ(Filter()._folderMap, folder_.ptr);
    EXPECT_EQ(Filter()._contentMode, ContentMode::SubFolders);
    EXPECT_FALSE(Filter()._listed || Filter()._relistNeeded);
    EXPECT_EQ(Listings(), 1);
}

// The listing's HRESULT is returned as it is. Because even S_FALSE leaves the pass unlisted, every
// PreContent lists again, in the mode its own flags give: Both is 2 and Items is 1.
TEST_F(PassControl, FailedListingLeavesThePassUnlistedSoEveryPreContentListsAgain) {
    Script().listing.result = E_ACCESSDENIED;
    testsupport::LogCapture capture;
    EXPECT_EQ(StartPoint(), E_ACCESSDENIED);
    EXPECT_TRUE(capture.Contains("Error getting contents"));
    EXPECT_FALSE(Filter()._listed);
    Script().listing.result = S_FALSE;
    EXPECT_EQ(PreContent(), S_FALSE);
    EXPECT_EQ(PreContent(kNotSet, kSet), S_FALSE);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("GetContents map 2", "GetContents map 2", "GetContents map 1"));
    EXPECT_FALSE(Filter()._listed);
}

// tryParse counts as set for 2 and for VARIANT_TRUE, and as not set for 0. When the parse hook
// answers true, no listing happens until PreContent, which lists in SubFolders mode (0). When it
// answers false, the start point lists right after parsing.
TEST_F(PassControl, ParseLocationShortCutSkipsTheListingUntilPreContent) {
    Script().parseSyncLocation = true;
    EXPECT_EQ(StartPoint(kNotSet, kNotSet, /*tryParse=*/2), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("ParseSyncLocation map"));
    EXPECT_FALSE(Filter()._listed);
    EXPECT_EQ(PreContent(kSet, kNotSet), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("ParseSyncLocation map", "GetContents map 0"));

    Filter().ClearCalls();
    EXPECT_EQ(StartPoint(), S_OK);  // not asked without the flag
    Script().parseSyncLocation = false;
    EXPECT_EQ(StartPoint(kNotSet, kNotSet, kSet), S_OK);
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("GetContents map 2", "ParseSyncLocation map", "GetContents map 2"));
}

// On a listed pass, PreContent only updates the content mode. While _relistNeeded is set, each
// PreContent lists again and leaves the flag set, which brings the count from 1 to 3. A text start
// point lists (4) but keeps the flag, and a folder start point lists (5) and clears it, so the
// last PreContent lists nothing.
TEST_F(PassControl, ListedPassIsListedAgainOnlyAfterAChangeOnTheServer) {
    EXPECT_EQ(StartPoint(), S_OK);
    EXPECT_EQ(PreContent(kNotSet, kSet), S_OK);
    EXPECT_EQ(Filter()._contentMode, ContentMode::Items);
    EXPECT_EQ(Listings(), 1);

    Filter()._relistNeeded = true;  // as an upload, deletion or folder creation leaves it
    EXPECT_EQ(PreContent(), S_OK);
    EXPECT_EQ(PreContent(), S_OK);
    EXPECT_EQ(Listings(), 3);

    EXPECT_EQ(StartPointByString(u"C:\\root"), S_OK);
    EXPECT_TRUE(Filter()._relistNeeded);
    EXPECT_EQ(StartPoint(), S_OK);
    EXPECT_FALSE(Filter()._relistNeeded);
    EXPECT_EQ(PreContent(), S_OK);
    EXPECT_EQ(Listings(), 5);
}

// All three paths clear item properties, the date cache, content hashes and sub-folder names
// before they list. That is why the stale values set before each call are gone, even though the
// new listing has one item with no properties or date.
TEST_F(PassControl, EveryListingStartsWithoutTheStateOfTheLastOne) {
    ASSERT_EQ(StartPoint(), S_OK);
    Filter()._contentHashes[0] = u"{HASH}";
    // The next listing has other items; the first one has no properties and no date.
    Script().listing.items = {{u"c.doc", u"folder-1/c"}};
    Script().listing.subFolders = {};
    const std::vector<std::function<HRESULT()>> relistings = {
        [&] { return StartPoint(); },
        [&] {
            Filter()._relistNeeded = true;
            return PreContent();
        },
        [&] { return StartPointByString(u"C:\\root"); },
    };
    for (const auto& relist : relistings) {
        Filter().SetItemProperty(0, u"TEST-Title", u"stale");
        Filter()._lastModifiedCache[0] = 1.0;
        Filter()._contentHashes[0] = u"{HASH}";
        ASSERT_EQ(relist(), S_OK);
        EXPECT_EQ(Filter().GetItemProperty(0, u"TEST-Title", u"none"), u"none");
        EXPECT_THAT(Filter()._lastModifiedCache, IsEmpty());
        EXPECT_THAT(Filter()._contentHashes, IsEmpty());
        EXPECT_THAT(Filter()._subFolderNames, IsEmpty());
        EXPECT_LE(Filter()._itemNames.size(), 1u);
    }
    EXPECT_THAT(Filter()._itemNames, IsEmpty());  // the string start point lists nothing
}

// A text start point runs Prepare, Validate, a listing with no folder map, then
// UpdateContentTypeInfo. It marks the main-folder pass as listed and ends header-only mode. The
// leaf name is the text after the last backslash: a trailing backslash gives an empty name, no
// backslash gives the whole text, and a leading one gives the rest.
TEST_F(PassControl, StartPointByTextSetsUpTheMainFolderPass) {
    Filter()._headerOnly = true;
    EXPECT_EQ(StartPointByString(u"https://server\\Records\\Top"), S_OK);
    ScriptedSyncFilter& filter = Filter();
    EXPECT_THAT(filter.Calls(), ElementsAre("PrepareStartPoint https://server\\Records\\Top",
                                            "ValidateStartPoint https://server\\Records\\Top",
                                            "GetContents null 3", "UpdateContentTypeInfo"));
    EXPECT_TRUE(filter._mainFolderPass && filter._listed);
    EXPECT_FALSE(filter._headerOnly);
    EXPECT_EQ(filter._folderLocation, u"https://server\\Records\\Top");
    EXPECT_EQ(filter._startPointText, u"https://server\\Records\\Top");
    EXPECT_EQ(filter._folderLeafName, u"Top");
    EXPECT_EQ(filter._contentMode, ContentMode::Both);

    const std::vector<std::pair<const char16_t*, std::u16string>> leaves = {
        {u"a\\b\\", u""}, {u"plain", u"plain"}, {u"\\lead", u"lead"}};
    for (const auto& [text, leaf] : leaves) {
        EXPECT_EQ(StartPointByString(text), S_OK);
        EXPECT_EQ(filter._folderLeafName, leaf);
    }
    EXPECT_EQ(StartPoint(), S_OK);
    EXPECT_FALSE(filter._mainFolderPass);
}

// A failing Prepare stops the call before Validate. A failing Validate returns its HRESULT and
// passes its error text back through the out BSTR. The main-folder flag is already set by then,
// but no listing runs.
TEST_F(PassControl, StartPointByTextReturnsTheFailuresOfItsHooksUnlisted) {
    Script().prepareStartPoint = E_ACCESSDENIED;
    EXPECT_EQ(StartPointByString(u"x"), E_ACCESSDENIED);
    EXPECT_THAT(Filter().Calls(), ElementsAre("PrepareStartPoint x"));

    Script().prepareStartPoint = S_OK;
    Script().validateStartPoint = E_INVALIDARG;
    Script().validateErrorText = u"not a repository";
    std::u16string errorText;
    EXPECT_EQ(StartPointByString(u"x", &errorText), E_INVALIDARG);
    EXPECT_EQ(errorText, u"not a repository");
    EXPECT_EQ(Listings(), 0);
    EXPECT_FALSE(Filter()._listed);
    EXPECT_TRUE(Filter()._mainFolderPass);
}

// A listing failure on this path becomes E_FAIL. The error text is the system message for the
// listing's HRESULT with its trailing newline removed, and UpdateContentTypeInfo is skipped.
TEST_F(PassControl, FailedListingOfATextStartPointGivesEFailAndTheErrorText) {
    Script().listing.result = E_ACCESSDENIED;
    testsupport::LogCapture capture;
    std::u16string errorText;
    EXPECT_EQ(StartPointByString(u"x", &errorText), E_FAIL);
    EXPECT_EQ(errorText, CStdStr(_com_error(E_ACCESSDENIED).ErrorMessage()));
    EXPECT_FALSE(errorText.empty());
    EXPECT_NE(errorText.back(), u'\n');
    EXPECT_TRUE(capture.Contains("Error getting contents"));
    EXPECT_THAT(Filter().Calls(), Not(Contains("UpdateContentTypeInfo")));
    EXPECT_FALSE(Filter()._listed);
}

// With no provider, a null text fails with E_INVALIDARG right after Prepare. With a provider, an
// empty text takes the provider's location as the folder location but leaves _startPointText
// empty. A non-empty text never asks the provider, so it is called only once.
TEST_F(PassControl, EmptyTextStartPointAsksTheObjectForAProvider) {
    EXPECT_EQ(StartPointByString(nullptr), E_INVALIDARG);
    EXPECT_THAT(Filter().Calls(), ElementsAre("PrepareStartPoint "));

    // Passing false makes the smart pointer take over the reference that Create returned. The raw
    // host pointer stays valid while provider holds it.
    ILSStartPointProviderPtr provider(TestStartPointProvider::Create(u"C:\\given"), false);
    auto* host = static_cast<TestStartPointProvider*>(provider.GetInterfacePtr());
    object_->ProvideStartPoint(provider);
    Filter().ClearCalls();
    EXPECT_EQ(StartPointByString(u""), S_OK);
    EXPECT_THAT(Filter().Calls(), ElementsAre("PrepareStartPoint ", "ValidateStartPoint C:\\given",
                                              "GetContents null 3", "UpdateContentTypeInfo"));
    EXPECT_EQ(Filter()._folderLocation, u"C:\\given");
    EXPECT_EQ(Filter()._startPointText, u"");
    EXPECT_EQ(StartPointByString(u"C:\\own"), S_OK);
    EXPECT_EQ(host->Calls(), 1);

    // The provider's own failure is returned, and so is a failed query for the provider interface.
    // Clearing the provider at the end leaves object_ without one.
    host->SetResult(E_UNEXPECTED);
    EXPECT_EQ(StartPointByString(u""), E_UNEXPECTED);
    object_->FailQuery(uuidof<ILSStartPointProvider>(), E_OUTOFMEMORY);
    EXPECT_EQ(StartPointByString(u""), E_OUTOFMEMORY);
    object_->ProvideStartPoint(nullptr);
}

// The hook's answer is reported as 1 or 0. Both filter names come back as "TEST".
TEST_F(PassControl, MoreItemsFilterNamesAndKeyProperty) {
    LONG more = -1;
    EXPECT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
    EXPECT_EQ(more, 0);
    Script().hasMoreItems = true;
    EXPECT_EQ(filter_->raw_HasMoreItemsAvailable(&more), S_OK);
    EXPECT_EQ(more, 1);

    BSTR first = nullptr;
    BSTR second = nullptr;
    EXPECT_EQ(filter_->raw_GetFilterNames(&first, &second), S_OK);
    EXPECT_EQ(Take(first), u"TEST");
    EXPECT_EQ(Take(second), u"TEST");

    ILSManualDeletionsSyncFilterPtr deletions(filter_);
    // copy() hands over a new BSTR, which Take then frees. The key tag follows the script's
    // keyPropertyName once it is set.
    EXPECT_EQ(Take(deletions->GetKeyPropertyTag().copy()), u"Quellix.FromServerFileName");
    Script().keyPropertyName = u"Quellix.FromServerFileId";
    EXPECT_EQ(Take(deletions->GetKeyPropertyTag().copy()), u"Quellix.FromServerFileId");
}

// The change token hook runs on every call, and its HRESULT is returned unchanged.
TEST_F(PassControl, PostContentAnswersWhatTheChangeTokenHookAnswers) {
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), S_OK);
    Script().storeChangeToken = E_ACCESSDENIED;
    EXPECT_EQ(filter_->raw_PostContentSyncFolderUpdate(folder_), E_ACCESSDENIED);
    EXPECT_THAT(Filter().Calls(), ElementsAre("StoreChangeToken map", "StoreChangeToken map"));
}

// A nonzero isFolder (2 as well) asks about a sub-folder, and zero asks about an item. The hook
// runs only when the last start point listed that kind; otherwise the answer is S_FALSE without a
// call. The hook answers S_OK only for the deleted key "gone".
TEST_F(PassControl, IsDeletedAsksOnlyForKindsThePassListed) {
    Script().deletedKeys = {u"gone"};
    ILSManualDeletionsSyncFilterPtr deletions(filter_);
    struct Case {
        VARIANT_BOOL noItems;
        VARIANT_BOOL noSubFolders;
        LONG isFolder;
        bool asked;
    };
    const std::vector<Case> cases = {
        {kSet, kSet, 0, false},      {kSet, kSet, 1, false},      {kSet, kNotSet, 0, false},
        {kSet, kNotSet, 1, true},    {kNotSet, kSet, 2, false},   {kNotSet, kSet, 0, true},
        {kNotSet, kNotSet, 0, true}, {kNotSet, kNotSet, 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(StartPoint(c.noItems, c.noSubFolders), S_OK);
        Filter().ClearCalls();
        EXPECT_EQ(deletions->raw_IsDeleted(_bstr_t(u"gone"), c.isFolder), c.asked ? S_OK : S_FALSE);
        EXPECT_EQ(deletions->raw_IsDeleted(_bstr_t(u"here"), c.isFolder), S_FALSE);
        EXPECT_EQ(Filter().Calls().size(), c.asked ? 2u : 0u);
    }
    // The loop ends in Both mode, so the null key reaches the hook. The hook's E_FAIL is returned,
    // and the record shows an empty key and 0.
    Script().isDeletedRemote = E_FAIL;
    EXPECT_EQ(deletions->raw_IsDeleted(nullptr, 0), E_FAIL);
    EXPECT_THAT(Filter().Calls(), Contains("IsDeletedRemote  0"));
}

// The header-only flag set here (with arguments 7 and 8) survives PreContent. StartSync and both
// kinds of start point each clear it.
TEST_F(PassControl, HeaderOnlyLastsUntilTheNextSyncOrStartPoint) {
    ILSHeaderOnlySyncPtr headerOnly(filter_);
    const std::vector<std::function<HRESULT()>> resets = {
        [&] { return filter_->raw_StartSync(0, repository_, 0); },
        [&] { return StartPoint(); },
        [&] { return StartPointByString(u"C:\\x"); },
    };
    for (const auto& reset : resets) {
        EXPECT_EQ(headerOnly->raw_SetHeaderOnly(7, 8), S_OK);
        EXPECT_EQ(PreContent(), S_OK);
        EXPECT_TRUE(Filter()._headerOnly);
        EXPECT_EQ(reset(), S_OK);
        EXPECT_FALSE(Filter()._headerOnly);
    }
}

}  // namespace
