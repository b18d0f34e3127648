// Item properties through the test host's call log: the basic properties of a listed item and
// of the main folder's registration, the full property write with its string array, e-mail
// tags and field values, the message-class fix, the remote file id and the local item path.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CorvaneCommon/CLSHash.h"
#include "KIVOCommon/filter/LSBaseFileSyncFilter.h"
#include "platform/text/CodePage.h"
#include "platform/text/OleDate.h"
#include "tests/support/LogCapture.h"
#include "tests/support/OleDates.h"
#include "tests/support/PermissionMasks.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestFieldSet.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using testsupport::DateOf;

using testsupport::kFullMask;
using testsupport::kReadOnlyMask;

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testsupport::HostMap;
using testsupport::MapOp;
using testsupport::TestField;
using testsupport::TestFieldSet;
using Line = testsupport::TestPropertyMap::Line;

// Listed last-modified value of the default item, compared back as a DATE by several tests.
constexpr DATE kListedDate = 45356.5;  // 2024-03-05 12:00

// True when call appears anywhere in the log.
bool Called(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class ItemProperties : public testsupport::ScriptedFilterTest {
protected:
    ItemProperties() {
        // Fixes the process locale before any step, so locale-dependent text conversions see a
        // UTF-8 locale on every run.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        folder_->SetStr(u"Quellix.FromServerShortItemId", u"folder");
        // One listed item: name a.doc at location folder/a, no properties, the listed date and
        // version 12.
        Script().listing.items = {{u"a.doc", u"folder/a", {}, kListedDate, 12}};
    }

    // Lists the folder and clears the filter's log.
    void List() { ASSERT_EQ(ListFolder(folder_), S_OK); }
    HRESULT SetProperties(SHORT index = 0) { return filter_->raw_SetItemProperties(index, item_); }
    // The string-array lines of the item, as "name=value".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Line& line : item_->StrArrayLines()) {
            lines.push_back(platform::Utf16ToUtf8(line.first) + "=" +
                            platform::Utf16ToUtf8(line.second));
        }
        return lines;
    }

    // Registry a test can write values into, as the external-attachment test does.
    testsupport::TempRegistry registry_;
    HostMap folder_;
    HostMap item_;
};

// ---- Basic properties ----

TEST_F(ItemProperties, BasicPropsGiveIdentityNamesAndAddress) {
    // UniqueId hashes the location, VersionId is the listed 12 and the extension comes from the
    // name; with remote file ids on, the id follows the file name, and the address is written last
    // after the hook is asked with index 0.
    Script().fileUrls = {{u"folder/a", u"https://host/a"}};
    Script().usesRemoteFileIds = true;
    List();
    EXPECT_EQ(filter_->raw_GetItemBasicProps(0, item_), S_OK);
    EXPECT_THAT(item_->Calls(),
                ElementsAre("put_ItemStr UniqueId=" +
                                platform::Utf16ToUtf8(CLSHash::GetHashForString(u"folder/a")),
                            "put_ItemNum VersionId=12", "put_ItemStr DisplayName=a.doc",
                            "put_ItemStr FileName=a.doc", "put_ItemStr Extension=doc",
                            "put_ItemStr Quellix.FromServerFileName=a.doc",
                            "put_ItemStr Quellix.FromServerFileId=folder/a",
                            "put_ItemStr Quellix.FromServerFileUrl=https://host/a"));
    EXPECT_THAT(Filter().Calls(), Contains("GetFileUrl folder/a 0"));
}

// The extension is the text after the last dot: a.b.c gives c, a name starting with a dot gives
// the rest, and a trailing dot or no dot gives an empty extension.
TEST_F(ItemProperties, ExtensionIsTheTextAfterTheLastDot) {
    const struct {
        const char16_t* name;
        const char16_t* extension;
    } cases[] = {
        {u"a.b.c", u"c"},
        {u".profile", u"profile"},
        {u"archive.", u""},
        {u"plain", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
        Script().listing.items = {{c.name, u"folder/x"}};
        List();
        HostMap item;
        EXPECT_EQ(filter_->raw_GetItemBasicProps(0, item), S_OK);
        EXPECT_EQ(item->Str(u"Extension"), c.extension);
    }
}

// In a main-folder pass index 9 is not looked up: UniqueId hashes the folder's full location,
// DisplayName is its leaf name, and no hook is called.
TEST_F(ItemProperties, BasicPropsInAMainFolderPassAreTheFolderRegistration) {
    Filter()._mainFolderPass = true;
    Filter()._folderLocation = u"repo\\Records\\Main";
    Filter()._folderLeafName = u"Main";
    EXPECT_EQ(filter_->raw_GetItemBasicProps(9, item_), S_OK);
    EXPECT_THAT(
        item_->Calls(),
        ElementsAre("put_ItemStr UniqueId=" +
                        platform::Utf16ToUtf8(CLSHash::GetHashForString(u"repo\\Records\\Main")),
                    "put_ItemNum VersionId=1", "put_ItemStr DisplayName=Main"));
    EXPECT_THAT(Filter().Calls(), IsEmpty());
}

// Number puts fail and the address hook fails: the string writes before it still land, and the
// hook's E_ACCESSDENIED is returned, not the puts' E_OUTOFMEMORY.
TEST_F(ItemProperties, FailedAddressEndsBasicPropsAfterTheOtherWrites) {
    testsupport::LogCapture capture;
    Script().getFileUrl = E_ACCESSDENIED;
    List();
    item_->FailAll(MapOp::PutItemNum, E_OUTOFMEMORY);
    EXPECT_EQ(filter_->raw_GetItemBasicProps(0, item_), E_ACCESSDENIED);
    EXPECT_EQ(item_->Str(u"Quellix.FromServerFileName"), u"a.doc");
    EXPECT_TRUE(capture.Contains("LSBaseFileSyncFilter::SetupFileUrl: GetFileUrl failed 80070005"));
}

// The registry value turns on ExternalAttachmentFilename; as the listing has no date, the
// remote-date hook's value is what ends up in the cache.
TEST_F(ItemProperties, ExternalAttachmentsGetTheLocalItemPath) {
    testsupport::TempRegistry::WriteFile(registry_.UserFile(),
                                         "Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane Vantrel]\n"
                                         "\"KIVO.ExternalAttachments\"=dword:00000001\n");
    folder_->SetStr(u"Quellix.RepositoryLocation", u"A:B");
    folder_->SetStr(u"Quellix.FromServerShortItemId", u"C/D");
    Script().listing.items = {{u"a.doc", u"E?F", {}, std::nullopt, 7}};
    // SYSTEMTIME fields run year, month, weekday, day, hour, minute, second, milliseconds.
    Script().remoteDates = {{u"E?F", SYSTEMTIME{2024, 3, 0, 5, 9, 7, 3, 0}}};
    List();
    EXPECT_EQ(filter_->raw_GetItemBasicProps(0, item_), S_OK);
    EXPECT_EQ(item_->Str(u"ExternalAttachmentFilename"), u"A B_C D/E F_7");
    EXPECT_EQ(Filter()._lastModifiedCache.at(0), DateOf(2024, 3, 5, 9, 7, 3));
}

// The path is repository, _, folder, /, location, _, version, with only the characters in the
// third repository blanked: A:B, C/D, E?F and 7 give A B_C D/E F_7, while the asterisk in x*y:z
// survives and only the colon becomes a space; eight reserved characters give eight spaces.
TEST_F(ItemProperties, LocalItemPathBlanksOnlyTheReservedCharacters) {
    const struct {
        const char16_t* repository;
        const char16_t* folder;
        const char16_t* location;
        LONG version;
        const char16_t* path;
    } cases[] = {
        {u"A:B", u"C/D", u"E?F", 7, u"A B_C D/E F_7"},
        {u"r", u"f", u"x*y:z", -2, u"r_f/x*y z_-2"},
        {u"\\/:?\"<>|", u"", u"a|b", 0, u"        _/a b_0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.path));
        Filter()._repositoryLocation = c.repository;
        Filter()._folderLocation = c.folder;
        EXPECT_EQ(Filter().GetLocalItemPath(c.location, c.version, 1.0), c.path);
    }
}

// ---- The full property write ----

TEST_F(ItemProperties, DocumentGetsDatesTagsAndLinesInOrder) {
    // fromUser fills two tag lines and toUser one; the lines run ETag, file name, address, tags,
    // mask.
    Script().listing.items[0].properties = {{u"fromUser", u"A"}, {u"toUser", u"B"}};
    Script().fileUrls = {{u"folder/a", u"https://host/a"}};
    List();
    // Set after listing, so the ETag line carries this hash.
    Filter()._contentHashes[0] = u"{HASH}";
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(Lines(),
                ElementsAre("Quellix.FromServerETag={HASH}", "Quellix.FromServerFileName=a.doc",
                            "Quellix.FromServerFileUrl=https://host/a", "0x0c1a001f=A",
                            "0x0042001f=A", "0x0e04001f=B", "ows-PermMask=0x7FFFFFFFFFFFFFFF"));
    // All lines go into the map in a single string-array put.
    EXPECT_EQ(item_->StrArrayCalls(), 1);
    EXPECT_EQ(item_->Date(u"RemoteFileLastModified"), kListedDate);
    // With no receivedDate the delivery date takes the listed date.
    EXPECT_EQ(item_->Date(u"0x0e060040"), kListedDate);
    // Hook order for one item: location, address, skip question, read-only question, remote-id
    // question, duplicate-name question, filter name.
    EXPECT_THAT(Filter().Calls(),
                ElementsAre("GetItemRemoteLocation 0", "GetFileUrl folder/a 0",
                            "SkipItemMetadata folder/a map", "isItemReadOnly folder/a",
                            "UsesRemoteFileIds", "AllowsDuplicateNames", "GetFilterName"));
}

// Without hash, address or users only the name and mask are lines, and the map sees just the two
// date puts and one array put.
TEST_F(ItemProperties, WithoutHashUrlOrUsersOnlyTheNameAndMaskAreLines) {
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(Lines(),
                ElementsAre("Quellix.FromServerFileName=a.doc", "ows-PermMask=0x7FFFFFFFFFFFFFFF"));
    EXPECT_THAT(item_->Calls(), ElementsAre("put_ItemDate RemoteFileLastModified=45356.5",
                                            "put_ItemDate 0x0e060040=45356.5", "put_ItemStrArray"));
}

// A message file (any letter case) in a normal pass never asks the skip hook and gets neither tags
// nor delivery date; in a header-only pass the hook decides both. A document always asks, and a
// skip drops only its tags, not the delivery date.
TEST_F(ItemProperties, MessageFileHeadersDependOnThePassAndTheHook) {
    const struct {
        const char* name;
        const char16_t* file;
        bool headerOnly;
        std::optional<bool> skip;
        bool hookAsked;
        bool tagsWritten;   // the sender and recipient lines
        bool deliveryDate;  // 0x0e060040
    } cases[] = {
        {"message file, normal pass", u"Mail.msg", false, true, false, false, false},
        {"message file, header-only pass", u"Mail.MSG", true, false, true, true, true},
        {"message file, header-only pass, skipped", u"Mail.eml", true, true, true, false, false},
        {"document, skipped", u"a.doc", false, true, true, false, true},
        {"document, header-only pass", u"a.doc", true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script().listing.items = {
            {c.file, u"folder/a", {{u"fromUser", u"A"}, {u"toUser", u"B"}}, kListedDate}};
        Script().skipItemMetadata = c.skip;
        List();
        Filter()._headerOnly = c.headerOnly;
        HostMap item;
        EXPECT_EQ(filter_->raw_SetItemProperties(0, item), S_OK);
        EXPECT_EQ(Called(Filter().Calls(), "SkipItemMetadata folder/a map"), c.hookAsked);
        EXPECT_EQ(item->Has(u"0x0c1a001f"), c.tagsWritten);
        EXPECT_EQ(item->Has(u"0x0042001f"), c.tagsWritten);
        EXPECT_EQ(item->Has(u"0x0e04001f"), c.tagsWritten);
        EXPECT_EQ(item->Has(u"0x0e060040"), c.deliveryDate);
        EXPECT_EQ(item->Str(u"Quellix.FromServerFileName"), c.file);
        EXPECT_EQ(item->Date(u"RemoteFileLastModified"), kListedDate);
    }
}

// forceReadOnly of exactly 1 writes the read-only mask without asking; any other value asks the
// hook, a non-empty hook mask wins, and otherwise the read-only answer picks between the two
// defaults.
TEST_F(ItemProperties, PermissionMaskIsForcedDefaultedOrTheHooks) {
    const struct {
        const char16_t* forceReadOnly;  // gathered value, or null
        bool readOnly;
        const char16_t* hookMask;
        const char16_t* written;
        bool hookAsked;
    } cases[] = {
        {nullptr, false, u"", kFullMask, true},
        {nullptr, true, u"", kReadOnlyMask, true},
        {nullptr, true, u"0x0000000000000002", u"0x0000000000000002", true},
        {nullptr, false, u"0x0000000000000004", u"0x0000000000000004", true},
        {u"1", false, u"0x0000000000000004", kReadOnlyMask, false},
        {u"true", false, u"", kFullMask, true},
        {u"01", false, u"", kFullMask, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.written));
        // Cleared each round so an earlier forceReadOnly does not carry over.
        Script().listing.items[0].properties.clear();
        if (c.forceReadOnly != nullptr) {
            Script().listing.items[0].properties = {{u"forceReadOnly", c.forceReadOnly}};
        }
        Script().readOnly.clear();
        if (c.readOnly) {
            Script().readOnly = {u"folder/a"};
        }
        Script().permissionMasks = {{u"folder/a", c.hookMask}};
        List();
        HostMap item;
        EXPECT_EQ(filter_->raw_SetItemProperties(0, item), S_OK);
        EXPECT_EQ(item->Str(u"ows-PermMask"), c.written);
        EXPECT_EQ(Called(Filter().Calls(), "isItemReadOnly folder/a"), c.hookAsked);
    }
}

// TEST- names are kept as lines (the bare prefix too), while test-lower and Other are not;
// QuellixFromServerVersion gains its dot, the form class has Post turned into Note because the
// extension is MSG, DocIdProperty and DocIdLibProperty are renamed, and PR_HAS_ATTACH becomes a
// flag rather than a line.
TEST_F(ItemProperties, ServerMapGivesItsLinesFlagAndMessageClass) {
    Script().listing.items[0].properties = {
        {u"TEST-", u"bare prefix"},
        {u"TEST-Title", u"Title text"},
        {u"test-lower", u"no"},
        {u"Other", u"no"},
        {u"QuellixFromServerVersion", u"12"},
        {u"extension", u"MSG"},
        {u"Quellix.FormRegionClass", u"IPM.Post.KIVO.Doc.SharePoint.5"},
        {u"ows-CheckoutUser", u""},
        {u"KIVO.DuplicateHash", u"dup"},
        {u"ows-EmailFileId", u""},
        {u"PR_HAS_ATTACH", u"10"},
        {u"DocIdProperty", u"DOC-1"},
        {u"DocIdLibProperty", u"Lib"},
    };
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(
        Lines(),
        ElementsAre("Quellix.FromServerFileName=a.doc", "ows-PermMask=0x7FFFFFFFFFFFFFFF",
                    "TEST-=bare prefix", "TEST-Title=Title text", "Quellix.FromServerVersion=12",
                    "Quellix.FormRegionClass=IPM.Note.KIVO.Doc.SharePoint.5",
                    "ows-CheckoutUser=", "KIVO.DuplicateHash=dup",
                    "ows-EmailFileId=", "Document ID Value=DOC-1", "KIVO.DocIdLib=Lib"));
    // 10 gives true, since a leading 1 is enough.
    EXPECT_EQ(item_->Bool(u"0x0e1b000b"), 1);
    // The class fix reads the item's current class from the map before deciding.
    EXPECT_THAT(item_->Calls(), Contains("get_ItemStr 0x001a001f"));
}

// Empty values of these four give neither a line nor the flag.
TEST_F(ItemProperties, OptionalServerValuesAreLeftOutWhenAbsentOrEmpty) {
    Script().listing.items[0].properties = {{u"Quellix.FormRegionClass", u""},
                                            {u"PR_HAS_ATTACH", u""},
                                            {u"DocIdProperty", u""},
                                            {u"DocIdLibProperty", u""}};
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(Lines(),
                ElementsAre("Quellix.FromServerFileName=a.doc", "ows-PermMask=0x7FFFFFFFFFFFFFFF"));
    EXPECT_FALSE(item_->Has(u"0x0e1b000b"));
}

// Only a value starting with the character 1 is true, so a leading space or the word true gives
// false.
TEST_F(ItemProperties, HasAttachIsTrueForALeadingOne) {
    const struct {
        const char16_t* value;
        boolean written;
    } cases[] = {{u"1", 1}, {u"10", 1}, {u"0", 0}, {u"true", 0}, {u" 1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.value));
        Script().listing.items[0].properties = {{u"PR_HAS_ATTACH", c.value}};
        List();
        HostMap item;
        EXPECT_EQ(filter_->raw_SetItemProperties(0, item), S_OK);
        EXPECT_EQ(item->Bool(u"0x0e1b000b"), c.written);
    }
}

// A parseable receivedDate is stored with the same clock values it is written with, even with TZ
// set to a zone away from UTC; unparseable, empty or absent text falls back to the listed date,
// which also stays as RemoteFileLastModified.
TEST_F(ItemProperties, ReceivedDateStandsAsWrittenForTheDeliveryTime) {
    const struct {
        const char16_t* received;  // null: absent
        DATE delivery;
    } cases[] = {
        {u"2024-03-05T09:07:03Z", DateOf(2024, 3, 5, 9, 7, 3)},
        {u"2023-12-31T23:59:59Z", DateOf(2023, 12, 31, 23, 59, 59)},
        {u"not a date", kListedDate},
        {u"", kListedDate},
        {nullptr, kListedDate},
    };
    setenv("TZ", "America/New_York", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received == nullptr ? "absent" : platform::Utf16ToUtf8(c.received));
        Script().listing.items[0].properties.clear();
        if (c.received != nullptr) {
            Script().listing.items[0].properties = {{u"receivedDate", c.received}};
        }
        List();
        HostMap item;
        EXPECT_EQ(filter_->raw_SetItemProperties(0, item), S_OK);
        EXPECT_EQ(item->Date(u"0x0e060040"), c.delivery);
        EXPECT_EQ(item->Date(u"RemoteFileLastModified"), kListedDate);
    }
}

// With no listed date RemoteFileLastModified is 0 and the cache holds 0; this write does not ask
// the remote-date hook.
TEST_F(ItemProperties, UndatedItemGetsZeroAndKeepsItInTheCache) {
    Script().listing.items[0].lastModified.reset();
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_EQ(item_->Date(u"RemoteFileLastModified"), 0.0);
    EXPECT_EQ(Filter()._lastModifiedCache.at(0), 0.0);
    EXPECT_THAT(Filter().Calls(), Not(Contains("GetLastModifiedDateRemote folder/a")));
}

// raw_StartSync gives the filter a repository map, without which no field set is asked. With the
// types given here, Title is written as a string, Due as a date and Amount as a double, under
// names that differ from the field names: Record_Title as Record-Title, Due-Date as Due----Date.
TEST_F(ItemProperties, FieldSetReceivesTypedValuesOfTheFiltersOwnProperties) {
    HostMap repository;
    ASSERT_EQ(filter_->raw_StartSync(0, repository, 0), S_OK);
    TestFieldSet* fields = TestFieldSet::Create({
        {u"TEST-Title", u"Record_Title", 2},
        {u"TEST-Due", u"Due-Date", 6},
        {u"TEST-Amount", u"Amount", 5},
        {u"TEST-Empty", u"Empty", 2},
    });
    // held adopts Create's reference without adding one, and each hook call hands out a fresh
    // reference through Detach.
    ILSKIVOFieldSetInfoPtr held(fields, false);
    Script().fieldSetInfo = [held](ILSKIVOFieldSetInfo** out) {
        ILSKIVOFieldSetInfoPtr copy = held;
        *out = copy.Detach();
        return S_OK;
    };
    Script().listing.items[0].properties = {
        {u"TEST-Title", u"Annual report"}, {u"TEST-Due", u"2024-03-05T09:07:03Z"},
        {u"TEST-Amount", u"12.5"},         {u"TEST-Empty", u""},
        {u"TEST-Unknown", u"x"},           {u"Other", u"y"}};
    List();
    testsupport::LogCapture capture;
    EXPECT_EQ(SetProperties(), S_OK);

    EXPECT_EQ(item_->Str(u"Record-Title"), u"Annual report");
    EXPECT_EQ(item_->Date(u"Due----Date"), DateOf(2024, 3, 5, 9, 7, 3));
    EXPECT_EQ(item_->Double(u"Amount"), 12.5);
    // An empty value writes no typed property but still keeps its line.
    EXPECT_FALSE(item_->Has(u"Empty"));
    // Every TEST- property also stays a string line, sorted by name, whether or not a field
    // matched.
    EXPECT_THAT(Lines(),
                ElementsAre("Quellix.FromServerFileName=a.doc", "ows-PermMask=0x7FFFFFFFFFFFFFFF",
                            "TEST-Amount=12.5", "TEST-Due=2024-03-05T09:07:03Z",
                            "TEST-Empty=", "TEST-Title=Annual report", "TEST-Unknown=x"));
    // A name the field set does not know is logged with E_INVALIDARG's code and skipped.
    EXPECT_TRUE(
        capture.Contains("LSSyncHelper::raw_getFieldInfo failed hr: 80070057 for field: "
                         "TEST-Unknown"));
    // Names without the filter's prefix are never looked up.
    EXPECT_THAT(fields->Calls(), Not(Contains("raw_getFieldInfo Other")));
    // The field set is initialized once, with the repository map and the item's folder map.
    EXPECT_EQ(fields->Initializations(), 1);
    EXPECT_EQ(fields->InitializedRepository(), repository.ptr.GetInterfacePtr());
    EXPECT_EQ(fields->InitializedFolder(), folder_.ptr.GetInterfacePtr());

    // A second write reuses the cached field set, so there is still one initialization.
    HostMap second;
    EXPECT_EQ(filter_->raw_SetItemProperties(0, second), S_OK);
    EXPECT_EQ(fields->Initializations(), 1);
    // Ends the sync so the cached field set and the maps it holds are let go before the fixture is
    // torn down.
    filter_->raw_EndSync(0, 0);
}

// A failing DisplayName read is logged as a failed setFieldValue, and the write still returns S_OK
// with the line.
TEST_F(ItemProperties, FailedFieldValueIsLoggedAndTheWriteGoesOn) {
    HostMap repository;
    ASSERT_EQ(filter_->raw_StartSync(0, repository, 0), S_OK);
    TestField failing{u"TEST-Title", u"Title", 2};
    failing.failures = {{testsupport::FieldOp::DisplayName, E_ACCESSDENIED}};
    ILSKIVOFieldSetInfoPtr held(TestFieldSet::Create({failing}), false);
    Script().fieldSetInfo = [held](ILSKIVOFieldSetInfo** out) {
        ILSKIVOFieldSetInfoPtr copy = held;
        *out = copy.Detach();
        return S_OK;
    };
    Script().listing.items[0].properties = {{u"TEST-Title", u"T"}};
    List();
    testsupport::LogCapture capture;
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_TRUE(capture.Contains("LSSyncHelper::setFieldValue failed hr:80070005"));
    EXPECT_THAT(Lines(), Contains("TEST-Title=T"));
    filter_->raw_EndSync(0, 0);
}

// The cached field set holds the host's maps: the end of the sync lets it go with them, and a
// new sync or the main folder's map taking the repository's place drops it, so that the next
// item loads a field set for the new repository map.
TEST_F(ItemProperties, FieldSetIsLetGoWhenTheSyncStartsOrEndsOrTheMainFolderTakesOver) {
    // After each step the field set and the references it held must be gone; the next write asks
    // for a new field set only when a repository map is left, initialized with next.
    const struct {
        const char* step;
        std::function<HRESULT(testsupport::ScriptedSyncFilter&, ILSPropertyMap*)> call;
        bool asksAgain;
    } steps[] = {
        {"raw_EndSync",
         [](testsupport::ScriptedSyncFilter& f, ILSPropertyMap*) { return f.raw_EndSync(0, 0); },
         false},
        {"raw_StartSync",
         [](testsupport::ScriptedSyncFilter& f, ILSPropertyMap* next) {
             return f.raw_StartSync(0, next, 0);
         },
         true},
        {"raw_SetMainFolderProperties",
         [](testsupport::ScriptedSyncFilter& f, ILSPropertyMap* main) {
             return f.raw_SetMainFolderProperties(main);
         },
         true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        std::vector<ILSKIVOFieldSetInfoPtr> made;
        // made keeps one reference to each field set the hook creates, so reference counts after
        // the step show what the filter let go.
        Script().fieldSetInfo = [&made](ILSKIVOFieldSetInfo** out) {
            *out = TestFieldSet::Create({});
            made.emplace_back(*out);
            return S_OK;
        };
        Script().listing.items[0].properties = {{u"TEST-Title", u"T"}};
        HostMap repository;
        HostMap next;
        ASSERT_EQ(filter_->raw_StartSync(0, repository, 0), S_OK);
        List();
        ASSERT_EQ(SetProperties(), S_OK);
        ASSERT_EQ(made.size(), 1u);
        const ULONG folderRefs = folder_->Refs();
        EXPECT_EQ(repository->Refs(), 3u) << "the test, the sync and the field set";

        EXPECT_EQ(step.call(Filter(), next), S_OK);
        // Only made's reference is left, so the filter dropped its cached field set.
        EXPECT_EQ(static_cast<TestFieldSet*>(made[0].GetInterfacePtr())->Refs(), 1u);
        EXPECT_EQ(repository->Refs(), 1u);
        // The field set held the folder map, so letting it go drops exactly one reference.
        EXPECT_EQ(folder_->Refs(), folderRefs - 1);

        // After raw_EndSync no repository map is left and no new field set is asked; after a new
        // sync or a main-folder write the new map brings a second one.
        EXPECT_EQ(SetProperties(), S_OK);
        ASSERT_EQ(made.size(), step.asksAgain ? 2u : 1u);
        if (step.asksAgain) {
            const auto* again = static_cast<TestFieldSet*>(made[1].GetInterfacePtr());
            EXPECT_EQ(again->InitializedRepository(), next.ptr.GetInterfacePtr());
        }
        EXPECT_EQ(filter_->raw_EndSync(0, 0), S_OK);
    }
}

// Without raw_StartSync the field-set hook is never called, and TEST- lines are still written.
TEST_F(ItemProperties, WithoutRepositoryMapNoFieldSetIsAsked) {
    Script().listing.items[0].properties = {{u"TEST-Title", u"T"}};
    List();
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_THAT(Filter().Calls(), Not(Contains("GetFieldSetInfoInternal")));
    EXPECT_THAT(Lines(), Contains("TEST-Title=T"));
}

// A failing field-set hook is caught inside raw_SetItemProperties, logged with the index and
// returned before the string array is put.
TEST_F(ItemProperties, UnobtainableFieldSetEndsTheWriteBeforeTheLines) {
    testsupport::LogCapture capture;
    HostMap repository;
    ASSERT_EQ(filter_->raw_StartSync(0, repository, 0), S_OK);
    Script().fieldSetInfo = [](ILSKIVOFieldSetInfo** out) {
        *out = nullptr;
        return E_ACCESSDENIED;
    };
    Script().listing.items[0].properties = {{u"TEST-Title", u"T"}};
    List();
    EXPECT_EQ(SetProperties(), E_ACCESSDENIED);
    EXPECT_EQ(item_->StrArrayCalls(), 0);
    EXPECT_TRUE(capture.Contains(
        "LSBaseFileSyncFilter::raw_SetItemProperties: Caught exception 80070005 for index :0"));
    filter_->raw_EndSync(0, 0);
}

// A failed address hook or read-only question is returned before any put on the item.
TEST_F(ItemProperties, FailuresBeforeTheWriteLeaveTheItemUntouched) {
    const struct {
        HRESULT fileUrl;
        HRESULT readOnly;
        const char* logged;
    } cases[] = {
        {E_ACCESSDENIED, S_OK, "raw_SetItemProperties: GetFileUrl failed 80070005"},
        {S_OK, E_ACCESSDENIED, "raw_SetItemPropertiesFailed to determine if item is readonly"},
    };
    // Listed once; both cases reuse the same listing with fresh maps.
    List();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        testsupport::LogCapture capture;
        Script().getFileUrl = c.fileUrl;
        Script().isItemReadOnly = c.readOnly;
        HostMap item;
        EXPECT_EQ(filter_->raw_SetItemProperties(0, item), E_ACCESSDENIED);
        EXPECT_THAT(item->Calls(), IsEmpty());
        EXPECT_TRUE(capture.Contains(c.logged));
    }
}

// Failed date and flag puts are each logged and passed over; the array is still put once and S_OK
// returned.
TEST_F(ItemProperties, FailedDateAndFlagWritesArePassedOver) {
    testsupport::LogCapture capture;
    Script().listing.items[0].properties = {{u"PR_HAS_ATTACH", u"1"}};
    List();
    item_->FailAll(MapOp::PutItemDate, E_ACCESSDENIED);
    item_->FailAll(MapOp::PutItemBool, E_ACCESSDENIED);
    EXPECT_EQ(SetProperties(), S_OK);
    EXPECT_EQ(item_->StrArrayCalls(), 1);
    EXPECT_TRUE(capture.Contains("Failed to set property on property map"));
    EXPECT_TRUE(capture.Contains(
        "LSBaseFileSyncFilter::SetMapiPropertiesFailed to set property on property map"));
    EXPECT_TRUE(capture.Contains("Failed to set hasAttach on downloaded item: a.doc"));
}

// The dates are put before the array, so they are already on the map when the array failure is
// returned.
TEST_F(ItemProperties, FailedStringArrayIsReturnedAfterItsLine) {
    testsupport::LogCapture capture;
    List();
    item_->FailAll(MapOp::PutItemStrArray, E_OUTOFMEMORY);
    EXPECT_EQ(SetProperties(), E_OUTOFMEMORY);
    EXPECT_TRUE(capture.Contains("Failed to set string properties 8007000e"));
    EXPECT_TRUE(item_->Has(u"RemoteFileLastModified"));
}

// Both 1 and -1 lie outside the one-item listing, index 0 still works afterwards, and a null map
// gives E_POINTER.
TEST_F(ItemProperties, IndexBeyondTheListingIsRefused) {
    List();
    EXPECT_EQ(SetProperties(1), E_INVALIDARG);
    EXPECT_EQ(filter_->raw_GetItemBasicProps(-1, item_), E_INVALIDARG);
    EXPECT_THAT(item_->Calls(), IsEmpty());
    EXPECT_EQ(SetProperties(0), S_OK);
    EXPECT_EQ(filter_->raw_SetItemProperties(0, nullptr), E_POINTER);
}

// ---- Message class, file id, address ----

TEST_F(ItemProperties, MessageClassOfAMsgFileBecomesANoteClass) {
    // Only a msg extension in any letter case, with the item's class absent or starting with
    // IPM.Note in exact case, has every non-overlapping .Post. replaced by .Note.; in
    // IPM.Post.Post.X the first match uses up the shared dot, so the second Post stays.
    const struct {
        const char16_t* extension;
        const char16_t* itemClass;  // null: absent
        const char16_t* formClass;
        const char16_t* fixed;
    } cases[] = {
        {u"MSG", u"IPM.Note", u"IPM.Post.KIVO.Doc.SharePoint.5", u"IPM.Note.KIVO.Doc.SharePoint.5"},
        {u"msg", nullptr, u"IPM.Post.KIVO.Doc.SharePoint.5", u"IPM.Note.KIVO.Doc.SharePoint.5"},
        {u"msg", u"IPM.Note.Other", u"IPM.Post.A.Post.B", u"IPM.Note.A.Note.B"},
        {u"msg", u"IPM.Post", u"IPM.Post.KIVO.Doc.SharePoint.5", u"IPM.Post.KIVO.Doc.SharePoint.5"},
        {u"msg", u"ipm.note", u"IPM.Post.X", u"IPM.Post.X"},
        {u"doc", nullptr, u"IPM.Post.X", u"IPM.Post.X"},
        {u"msg", nullptr, u"IPM.Post.Post.X", u"IPM.Note.Post.X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.formClass));
        HostMap item;
        if (c.itemClass != nullptr) {
            item->SetStr(u"0x001A001F", c.itemClass);
        }
        CStdStr messageClass = c.formClass;
        testsupport::ScriptedSyncFilter::FixMessageClassForMsgFile(c.extension, item, messageClass);
        EXPECT_EQ(messageClass, c.fixed);
    }
}

TEST_F(ItemProperties, RemoteFileIdIsStoredOnlyWhenTheFilterUsesThem) {
    // Nothing is written when the filter does not use remote ids, including when it gives no
    // answer; otherwise the location is written, or the filter's own id when it is asked and
    // non-empty.
    const struct {
        std::optional<bool> uses;
        bool askFilter;
        const char16_t* filterId;
        const char* written;  // null: nothing written
    } cases[] = {
        {std::nullopt, false, u"", nullptr}, {false, true, u"id-7", nullptr},
        {true, false, u"id-7", "folder/a"},  {true, true, u"id-7", "id-7"},
        {true, true, u"", "folder/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written == nullptr ? "nothing" : c.written);
        Script().usesRemoteFileIds = c.uses;
        Script().fileIds = {{u"folder/a", c.filterId}};
        HostMap item;
        // The put always fails, so a returned E_ACCESSDENIED proves the write was tried and its
        // result passed back.
        item->Fail(MapOp::PutItemStr, u"Quellix.FromServerFileId", E_ACCESSDENIED);
        const HRESULT hr = Filter().StoreRemoteFileId(u"folder/a", item, c.askFilter);
        if (c.written == nullptr) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_THAT(item->Calls(), IsEmpty());
        } else {
            EXPECT_EQ(hr, E_ACCESSDENIED);
            EXPECT_THAT(
                item->Calls(),
                ElementsAre(std::string("put_ItemStr Quellix.FromServerFileId=") + c.written));
        }
    }
}

// The put's HRESULT is thrown after its log line, and the hook is asked with the given index -1.
TEST_F(ItemProperties, FileUrlWriteFailureIsThrownAfterItsLine) {
    testsupport::LogCapture capture;
    Script().fileUrls = {{u"x", u"https://x"}};
    item_->Fail(MapOp::PutItemStr, u"Quellix.FromServerFileUrl", E_OUTOFMEMORY);
    EXPECT_EQ(ThrownBareHResult([&] { Filter().SetupFileUrl(u"x", -1, item_); }), E_OUTOFMEMORY);
    EXPECT_TRUE(
        capture.Contains("LSBaseFileSyncFilter::SetupFileUrl: put_ItemStr failed 8007000e"));
    EXPECT_THAT(Filter().Calls(), ElementsAre("GetFileUrl x -1"));
}

TEST_F(ItemProperties, StringHashIsTheUniqueIdOfTheLowerCasedText) {
    // The text is lower-cased before hashing, so Folder/A and folder/a give the same id.
    EXPECT_EQ(Filter().GetStringHash(u"Folder/A"), CLSHash::GetHashForString(u"folder/a"));
    EXPECT_EQ(Filter().GetStringHash(u""), u"{D98C1DD4-008F-04B2-E980-0998ECF8427E}");
}

}  // namespace
