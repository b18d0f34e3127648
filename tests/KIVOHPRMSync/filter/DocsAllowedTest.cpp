/*
 * Tests when the filter marks a folder as taking no documents with "Quellix.NoDocsAllowed": for
 * sub-folders through raw_SetSubFolderProperties, and for the root through
 * raw_SetMainFolderProperties. A classification is always blocked. Other folders are blocked only
 * when the "HPRMDocInFoldersOnly" rule is on and their record type is anything but the folder
 * type. A record type stored on the folder's map by an earlier pass wins over the listed one. The
 * fixture writes listed sub-folders straight into the filter's parallel lists, and the tests check
 * the map's values and the order of its calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "KIVOCommon/filter/NamedProperties.h"
#include "tests/support/HprmFolderTest.h"

namespace {

using testsupport::MapOp;
using testsupport::TestPropertyMap;

class DocsAllowedTest : public testsupport::HprmFolderTest {
protected:
    // Appends a listed sub-folder at `location` with the listed "KIVO.RecordType" `recordType`
    // (empty: none) and a known mask; its index.
    USHORT AddListed(const std::u16string& location, const std::u16string& recordType) {
        // The sub-folder name, location and url lists are read by index together, so each gets an
        // entry, the url an empty one.
        auto& filter = Filter();
        filter._subFolderNames.push_back(u"Folder");
        filter._subFolderLocations.push_back(location);
        filter._subFolderUrls.emplace_back();
        const auto index = static_cast<USHORT>(filter._subFolderNames.size() - 1);
        if (!recordType.empty()) {
            filter.SetSubFolderProperty(index, u"KIVO.RecordType", recordType);
        }
        // The mask is keyed by the location's part after the first ";", so base + ";7" gives "7";
        // a full mask keeps permissions from deciding any case.
        filter._listing.childPermMasks[location.substr(location.find(u';') + 1)] =
            CStdStr(NamedProperties::PermMaskFull);
        return index;
    }
    // Sets "HPRMDocInFoldersOnly" on the repository map; nullopt: absent.
    void SetRule(std::optional<bool> documentsInFoldersOnly) {
        // Removed first because every case shares the repository map, and an absent rule must not
        // inherit the previous case's value.
        repository_->Remove(u"HPRMDocInFoldersOnly");
        if (documentsInFoldersOnly) {
            repository_->SetBool(u"HPRMDocInFoldersOnly", *documentsInFoldersOnly ? 1 : 0);
        }
    }
    // The position of the first call of `map` that begins with `start`; -1 when none.
    static long Position(const TestPropertyMap* map, const std::string& start) {
        // The map records its calls in order, so the index of a call tells which write came first.
        const auto& calls = map->Calls();
        const auto found = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
            return call.starts_with(start);
        });
        return found == calls.end() ? -1 : static_cast<long>(found - calls.begin());
    }
};

// A classification is blocked even with the rule off. Under the rule, only the folder type's own
// uri leaves a folder open: another type, an unknown or "-1" uri, or text that is no number is
// blocked, and a missing record type is not.
TEST_F(DocsAllowedTest, SubFoldersTakeNoDocumentsInClassificationsOrOutsideFolderRecordTypes) {
    const std::u16string folder = Uri(sample_.folderType);
    const std::u16string box = Uri(boxType_);
    const struct {
        const char* name;
        std::u16string target;
        std::optional<bool> rule;
        std::u16string stored;  // on the sub-folder's map by an earlier pass
        std::u16string listed;
        bool blocked;
    } cases[] = {
        {"classification", u"classification=5", false, u"", folder, true},
        {"rule absent", u"7", std::nullopt, u"", box, false},
        {"rule off", u"7", false, u"", box, false},
        {"no record type", u"7", true, u"", u"", false},
        {"Folder", u"7", true, u"", folder, false},
        {"folder in another case", u"7", true, u"", Uri(lowerFolderType_), true},
        {"another container", u"7", true, u"", box, true},
        {"a document type", u"7", true, u"", Uri(sample_.documentType), true},
        {"unknown", u"7", true, u"", u"77", true},
        {"none listed", u"7", true, u"", u"-1", true},
        {"not a number", u"7", true, u"", u"abc", true},
        {"stored Folder wins", u"7", true, folder, box, false},
        {"stored container wins", u"7", true, box, folder, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRule(c.rule);
        const std::u16string location = Location(c.target);
        const USHORT index = AddListed(location, c.listed);
        TestPropertyMap* map = NewMap();
        if (!c.stored.empty()) {
            map->SetStr(u"KIVO.RecordType", c.stored);
        }
        // Cleared so that Position finds only this case's reads of the catalogue.
        repository_->ClearCalls();
        testsupport::LogCapture log;

        ASSERT_EQ(filter_->raw_SetSubFolderProperties(index, map), S_OK);
        EXPECT_EQ(map->Str(u"Quellix.FromServerShortItemId"), location);
        EXPECT_EQ(map->Bool(u"Quellix.NoDocsAllowed"),
                  c.blocked ? std::optional<boolean>(1) : std::nullopt);
        EXPECT_EQ(log.Contains("Block doc addition to classification"),
                  c.target.starts_with(u"classification="));
        if (c.rule != true) {
            // The catalogue "CTInfo" is read only when the rule is on, since only then does the
            // record type matter.
            EXPECT_EQ(Position(repository_, "get_ItemStr CTInfo"), -1) << "catalogue not read";
        }
        // The short id comes first, then the mark; the listed entries follow.
        const long shortId = Position(map, "put_ItemStr Quellix.FromServerShortItemId");
        const long mark = Position(map, "put_ItemBool Quellix.NoDocsAllowed");
        EXPECT_GE(shortId, 0);
        if (c.blocked) {
            EXPECT_LT(shortId, mark);
        }
        if (!c.listed.empty()) {
            EXPECT_LT(std::max(shortId, mark), Position(map, "put_ItemStr KIVO.RecordType"));
        }
    }
    // No case sent a request: the record types are resolved from the catalogue already on the
    // repository map.
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(DocsAllowedTest, ABlankRecordTypeFails) {
    // A blank record type under the rule fails the call, yet the short id was already written,
    // since it comes first.
    SetRule(true);
    const USHORT index = AddListed(Location(u"7"), u" ");
    TestPropertyMap* map = NewMap();
    EXPECT_EQ(filter_->raw_SetSubFolderProperties(index, map), E_INVALIDARG);
    EXPECT_EQ(map->Str(u"Quellix.FromServerShortItemId"), Location(u"7"));
}

// Each failed write is answered with its own HRESULT and logged. The mark is never left on the
// map: after a failed short id the mark is not reached.
TEST_F(DocsAllowedTest, FailedWritesAreLoggedAndAnswered) {
    const USHORT index = AddListed(Location(u"classification=5"), u"");
    const struct {
        MapOp op;
        const char16_t* property;
        HRESULT hr;
        const char* line;
    } cases[] = {
        {MapOp::PutItemStr, u"Quellix.FromServerShortItemId", E_ACCESSDENIED,
         ": put_ItemStr for QuellixFromServerShortItemId failed 80070005"},
        {MapOp::PutItemBool, u"Quellix.NoDocsAllowed", E_FAIL,
         "Failed to set QuellixNoDocsAllowed property on folder 80004005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TestPropertyMap* map = NewMap();
        map->Fail(c.op, c.property, c.hr);
        testsupport::LogCapture log;
        EXPECT_EQ(filter_->raw_SetSubFolderProperties(index, map), c.hr);
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_FALSE(map->Has(u"Quellix.NoDocsAllowed"));
    }
}

// The root's rule comes from the database that GetContents fetches, here the fake's
// documentsOnlyWithinFolders. raw_SetMainFolderProperties reads the database once more, as the
// request count shows.
TEST_F(DocsAllowedTest, TheRootFolderFollowsTheSameRulesAfterTheDatabaseIsKnown) {
    const struct {
        const char* name;
        std::u16string target;
        bool rule;
        std::u16string recordType;  // empty: none
        bool blocked;
    } cases[] = {
        {"classification", u"classification=top", false, u"", true},
        {"rule off", Uri(container_), false, Uri(boxType_), false},
        {"another container", Uri(container_), true, Uri(boxType_), true},
        {"Folder", Uri(container_), true, Uri(sample_.folderType), false},
        {"no record type", Uri(container_), true, u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Model()->database.documentsOnlyWithinFolders = c.rule;
        auto& filter = Filter();
        filter._folderLocation = Location(c.target);
        ASSERT_EQ(filter.GetContents(nullptr, ContentMode::Nothing), S_OK);
        // Cleared so that only this case's record type, if any, is on the root's list.
        filter._nameValuePairsForRootFolder.clear();
        if (!c.recordType.empty()) {
            filter.SetMainFolderProperty(u"KIVO.RecordType", c.recordType);
        }
        TestPropertyMap* main = NewMap();
        // The main map needs the repository's catalogue, the text that the record type is looked
        // up in.
        main->SetStr(u"CTInfo", *repository_->Str(u"CTInfo"));
        service_.ClearRequests();

        ASSERT_EQ(filter.raw_SetMainFolderProperties(main), S_OK);
        EXPECT_EQ(RequestsTo("Database").size(), 1u);
        // The rule is written as 0xFF when on and 0 when off; the fallback 2 makes a missing value
        // fail either way.
        EXPECT_EQ(main->Bool(u"HPRMDocInFoldersOnly").value_or(2), c.rule ? 0xFF : 0);
        EXPECT_EQ(main->Bool(u"Quellix.NoDocsAllowed"),
                  c.blocked ? std::optional<boolean>(1) : std::nullopt);
    }
}

}  // namespace
