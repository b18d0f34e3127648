/*
 * Checks how the records filter builds its search URLs from settings and how it turns listed
 * records into items, subfolders, batches and permission masks, all against a fake service. The
 * fixture's helpers build a URL for the fixed service address and compose subfolder locations as
 * the service URL, a semicolon and the uri. Item properties are read with a "(none)" default, so
 * an absent property can be told from an empty one. Further tests cover content modes, records
 * without a uri, the search for sub-containers not yet listed, and how record numbers are cleaned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KIVOCommon/filter/LSSyncHelper.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/PermissionMasks.h"

namespace {

using testsupport::kFullMask;

using fakeservice::FakeFailure;

// The service base every expected URL starts with.
constexpr const char16_t* kService = u"https://records.example/api";
// The fixed property list that every search asks for; further properties are appended after it.
constexpr const char16_t* kProperties =
    u"Uri,RecordTitle,DateLastUpdated,RecordDateModified,RecordIsElectronic,RecordIsContainer,"
    u"Url,RecordExtension,RecordRecordType,RecordCreator,RecordAuthor,RecordRevisionNumber,"
    u"RecordLastPartRecord,RecordNumber,RecordCheckedOutTo,RecordCheckedInBy,"
    u"RecordDateFinalized,RecordDateCreated";
// Appended to the properties except where folder-inherited permissions apply to a
// non-classification search, as the tests below show.
constexpr const char16_t* kListedCommandIds =
    u",EnabledCommandIds&cid_SelectedIds=RecCheckOut,RecCheckIn,Remove,DropFile";
// JSON format, no total count, and newest update first.
constexpr const char16_t* kTail = u"&format=json&ExcludeCount=true&sortBy=updated-";

class SearchPagesTest : public testsupport::HprmListingTest {
protected:
    // The classification flag picks the search shape used for classifications.
    CStdStr Url(const CStdStr& query, bool classification = false) {
        return Filter().BuildContentQueryUrl(kService, query, classification);
    }
    // Subfolder locations carry the service URL before the uri, while item locations are the bare
    // uri, as the record test below compares.
    CStdStr Location(std::int64_t uri) { return Filter()._serviceUrl + u";" + Uri(uri); }
    std::vector<CStdStr> Locations(std::initializer_list<std::int64_t> uris) {
        std::vector<CStdStr> locations;
        for (const std::int64_t uri : uris) {
            locations.push_back(Location(uri));
        }
        return locations;
    }
    CStdStr ItemProperty(unsigned index, const char16_t* name) {
        return Filter().GetItemProperty(index, name, u"(none)");
    }
};

// With the default settings the classification flag changes nothing and the property set is "All".
TEST_F(SearchPagesTest, TheSearchUrlOfTheDefaults) {
    const CStdStr expected = CStdStr(kService) + u"/Record?q=container:5 and updated>=x" +
                             u"&propertySets=All&properties=" + kProperties + kListedCommandIds +
                             kTail;
    EXPECT_EQ(Url(u"container:5 and updated>=x"), expected);
    EXPECT_EQ(Url(u"container:5 and updated>=x", true), expected);
    EXPECT_EQ(Filter().GetContentPropertySetName(), u"All");
}

// Blank and empty entries are dropped, so " ,A,B, " becomes "A,B", and any further property
// empties `propertySets`.
TEST_F(SearchPagesTest, FurtherPropertiesLeaveOutThePropertySet) {
    WriteSettings({"\"HPRMSync.PropsToSync\"=\" ,A,B, \""});
    EXPECT_EQ(Filter().GetPropsToSync(), u"A,B");
    EXPECT_EQ(Url(u"favorite"), CStdStr(kService) +
                                    u"/Record?q=favorite&propertySets=&properties=" + kProperties +
                                    u",A,B" + kListedCommandIds + kTail);
}

// The user field names follow the fixed list in the order From, To, Received, then `PropsToSync`.
// Having further properties drops even a named property set.
TEST_F(SearchPagesTest, TheUserFieldsAreAskedForBeforeTheFurtherProperties) {
    WriteSettings({"\"HPRMSync.FromUserFieldName\"=\"Sender\"",
                   "\"HPRMSync.ToUserFieldName\"=\"Recipients\"",
                   "\"HPRMSync.ReceivedDateUserFieldName\"=\"Received\"",
                   "\"HPRMSync.PropsToSync\"=\"Notes\"",
                   "\"HPRMSync.GetContentPropertySetName\"=\"Detailed\""});
    EXPECT_EQ(Filter().GetRecordPropertyList(),
              CStdStr(kProperties) + u",Sender,Recipients,Received,Notes");
    EXPECT_EQ(Filter().GetContentPropertySetName(), u"");
}

// With no further properties the named set replaces "All".
TEST_F(SearchPagesTest, TheNamedPropertySet) {
    WriteSettings({"\"HPRMSync.GetContentPropertySetName\"=\"Detailed\""});
    EXPECT_EQ(Url(u"favorite"), CStdStr(kService) +
                                    u"/Record?q=favorite&propertySets=Detailed&properties=" +
                                    kProperties + kListedCommandIds + kTail);
}

// The stream search asks for `TrimType=Record` and no command ids, while a classification search
// keeps the record endpoint and its command ids.
TEST_F(SearchPagesTest, InheritedPermissionsUseTheStreamSearchButNotForClassifications) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001",
                   "\"HPRMSync.StreamSearch\"=dword:00000001"});
    EXPECT_EQ(Url(u"container:5"), CStdStr(kService) +
                                       u"/StreamSearch?q=container:5&propertySets=All&properties=" +
                                       kProperties + u"&TrimType=Record" + kTail);
    EXPECT_EQ(Url(u"classification:7", true),
              CStdStr(kService) + u"/Record?q=classification:7&propertySets=All&properties=" +
                  kProperties + kListedCommandIds + kTail);
}

// Without the stream search, inherited permissions still leave the command ids out.
TEST_F(SearchPagesTest, InheritedPermissionsWithoutTheStreamSearchAskForNoCommands) {
    WriteSettings({"\"HPRMSync.InheritDocPermFromFolder\"=dword:00000001"});
    EXPECT_EQ(Url(u"container:5"), CStdStr(kService) +
                                       u"/Record?q=container:5&propertySets=All&properties=" +
                                       kProperties + kTail);
}

// Five records, newest first. `typed` is no container by flag, only by record type, and `plain`
// lacks an extension and a revision.
TEST_F(SearchPagesTest, RecordsBecomeItemsAndContainersSubFolders) {
    const std::int64_t minutes = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    const std::int64_t mail = AddDocument(container_, "Mail", "2024-04-04T10:00:00Z", "MSG");
    const std::int64_t cases = AddFolder(container_, "Case 7", "2019/0001", "2024-04-03T10:00:00Z");
    // Not flagged a container, but of a container record type.
    const std::int64_t typed = AddFolder(container_, "Typed", "", "2024-04-02T10:00:00Z");
    const std::int64_t plain = AddDocument(container_, "Plain", "2024-04-01T10:00:00Z");
    {
        auto model = service_.Model();
        model->records.at(typed).isContainer = false;
        auto& record = model->records.at(plain);
        record.properties.erase("RecordExtension");
        record.properties.erase("RecordRevisionNumber");
        model->records.at(minutes).properties["RecordCheckedOutTo"] =
            fakeservice::JsonReference("Location", sample_.person, "Alice Archer");
    }
    List();

    auto& filter = Filter();
    // Names take the extension in lower case ("MSG" gives ".msg"); `plain` has none, so it keeps
    // the bare title and revision 1.
    EXPECT_EQ(filter._itemNames, (std::vector<CStdStr>{u"Minutes.docx", u"Mail.msg", u"Plain"}));
    EXPECT_EQ(filter._itemLocations, (std::vector<CStdStr>{Uri(minutes), Uri(mail), Uri(plain)}));
    EXPECT_EQ(filter._itemRevisions, (std::vector<LONG>{3, 3, 1}));
    EXPECT_EQ(filter._itemUrls[1], u"https://records.example/" + Uri(mail));
    // A folder name adds its record number in brackets with the slash turned to a space; the empty
    // number of `typed` adds nothing.
    EXPECT_EQ(filter._subFolderNames, (std::vector<CStdStr>{u"Case 7 [2019 0001]", u"Typed"}));
    EXPECT_EQ(filter._subFolderLocations, Locations({cases, typed}));
    EXPECT_EQ(filter._subFolderUrls[0], u"https://records.example/" + Uri(cases));
    EXPECT_EQ(filter.GetSubFolderProperty(1, u"KIVO.RecordType"), Uri(sample_.folderType));
    EXPECT_EQ(filter.GetSubFolderProperty(0, u"HPRM-RecordTitle"), u"Case 7");

    EXPECT_EQ(ItemProperty(0, u"extension"), u"docx");
    EXPECT_EQ(ItemProperty(0, u"DocIdProperty"), u"D-Minutes");
    EXPECT_EQ(ItemProperty(0, u"fromUser"), u"Alice Archer");
    EXPECT_EQ(ItemProperty(0, u"ows-CheckoutUser"), u"Alice Archer");
    EXPECT_EQ(ItemProperty(0, u"Quellix.FormRegionClass"),
              u"IPM.Post.KIVO.Doc.SharePoint.docx." + Uri(sample_.documentType));
    EXPECT_EQ(ItemProperty(0, u"HPRM-RecordNumber"), u"D-Minutes");
    EXPECT_EQ(ItemProperty(0, u"toUser"), u"(none)");
    // For a message the received date comes from the record's creation date.
    EXPECT_EQ(ItemProperty(1, u"receivedDate"), u"2024-01-01T00:00:00Z");  // created: a message
    EXPECT_EQ(ItemProperty(2, u"ows-CheckoutUser"), u"");
    EXPECT_EQ(ItemProperty(2, u"extension"), u"");
    _variant_t updated;
    ASSERT_TRUE(LSSyncHelper::UtcTextToLocalVariant(true, updated, u"2024-04-05T10:00:00Z"));
    // The cached modified time is the record's UTC update time converted to a local date.
    EXPECT_DOUBLE_EQ(filter._lastModifiedCache.at(0), updated.date);

    // All five records get a full permission mask, subfolders included. The batch lists the items
    // first, then the subfolders, each in listing order.
    EXPECT_EQ(filter._listing.childPermMasks.size(), 5u);
    EXPECT_EQ(filter._listing.childPermMasks.at(Uri(cases)), kFullMask);
    EXPECT_EQ(filter._listing.childPermMasks.at(Uri(mail)), kFullMask);
    EXPECT_EQ(Custom(u"KIVOBatch1"), Uri(minutes) + u"," + Uri(mail) + u"," + Uri(plain) + u"," +
                                         Uri(cases) + u"," + Uri(typed));
    EXPECT_TRUE(log_.Contains("Synced item has form region class"));

    // The hooks that read the lists back.
    EXPECT_EQ(filter.GetItemRemoteLocation(1), Uri(mail));
    EXPECT_EQ(filter.GetItemRemoteVersion(2), 1);
    EXPECT_EQ(filter.GetSubFolderRemoteLocation(1), Location(typed));
    CStdStr url = u"old";
    // Index -1 gives S_OK and an empty URL. Index 2 is past the two subfolders, so the call gives
    // E_INVALIDARG and clears the URL. Index 3 is past the three items.
    EXPECT_EQ(filter.GetFolderUrl(u"ignored", url, -1), S_OK);
    EXPECT_EQ(url, u"");
    EXPECT_EQ(filter.GetFileUrl(u"ignored", url, 0), S_OK);
    EXPECT_EQ(url, u"https://records.example/" + Uri(minutes));
    url = u"old";
    EXPECT_EQ(filter.GetFolderUrl(u"ignored", url, 2), E_INVALIDARG);
    EXPECT_EQ(url, u"");
    EXPECT_TRUE(log_.Contains(": Invalid ItemIndex: 2"));
    EXPECT_EQ(filter.GetFileUrl(u"ignored", url, 3), E_INVALIDARG);
}

// A mode that keeps one kind still counts both records, giving two masks and two returned; only
// the kept kind enters the batch.
TEST_F(SearchPagesTest, AContentModeSkipsButCountsTheOtherKind) {
    const std::int64_t document = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    const std::int64_t folder = AddFolder(container_, "Case", "", "2024-04-04T10:00:00Z");
    const struct {
        ContentMode mode;
        size_t items;
        size_t subFolders;
        CStdStr batch;
    } cases[] = {
        {ContentMode::Items, 1, 0, Uri(document)},
        {ContentMode::SubFolders, 0, 1, Uri(folder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A fresh listing per case keeps the lists from adding up across modes.
        NewListing();
        List(c.mode);
        EXPECT_EQ(Filter()._itemNames.size(), c.items);
        EXPECT_EQ(Filter()._subFolderNames.size(), c.subFolders);
        EXPECT_EQ(Filter()._listing.childPermMasks.size(), 2u);
        EXPECT_EQ(Custom(u"KIVOBatch1"), c.batch);
        EXPECT_TRUE(log_.Contains("numItemsReturned so far: 2"));
    }
    service_.ClearRequests();
    // `Nothing` is logged and sends no request at all.
    List(ContentMode::Nothing);
    EXPECT_TRUE(log_.Contains("Nothing to sync"));
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(SearchPagesTest, ARecordWithoutAUriIsSkippedButCounted) {
    const std::int64_t document = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    Json::Value reply;
    ASSERT_TRUE(Json::Reader().parse(
        R"({"Results": [{"RecordTitle": {"Value": "Lost"}},
                        {"Uri": )" +
            std::to_string(document) +
            R"(, "RecordTitle": {"Value": "Minutes"}, "RecordCreator": {"NameString": "A"},
                 "DateLastUpdated": {"DateTime": "2024-04-05T10:00:00.0000000Z"}}],
            "HasMoreItems": false})",
        reply));
    // A 200 reply with a JSON body stands in for the search result, so the first record lacks a
    // uri.
    service_.Fail("SearchRecords", FakeFailure{.status = 200,
                                               .body = fakeservice::JsonText(reply),
                                               .contentType = "application/json"});
    // The record without a uri is skipped but still counted, giving two returned; with no
    // extension property the name stays "Minutes".
    List();
    EXPECT_EQ(Filter()._itemNames, std::vector<CStdStr>{u"Minutes"});
    EXPECT_TRUE(log_.Contains("Skipping a listed record without a uri"));
    EXPECT_TRUE(log_.Contains("numItemsReturned so far: 2"));
}

// "Listed" is set up as already listed. Only folder record types are searched, so the document is
// never asked for.
TEST_F(SearchPagesTest, SubContainersNotListedYetAreAdded) {
    const std::int64_t listed = AddFolder(container_, "Listed", "", "2024-04-05T10:00:00Z");
    const std::int64_t other = AddFolder(container_, "Other", "A/1", "2024-04-04T10:00:00Z");
    AddDocument(container_, "Minutes", "2024-04-03T10:00:00Z");
    auto& filter = Filter();
    filter._subFolderLocations.push_back(Location(listed));
    filter._subFolderNames.push_back(u"Listed");
    filter._subFolderUrls.push_back(u"");
    std::vector<CStdStr> batch{u"1"};
    filter.SyncSubContainers(u"container:" + Uri(container_), ContainerTypes(), ListingCursor(),
                             batch);

    // Only "Other" is new, so it is appended after the batch's existing entry and after the
    // already listed subfolder.
    EXPECT_EQ(batch, (std::vector<CStdStr>{u"1", Uri(other)}));
    EXPECT_EQ(filter._subFolderLocations, Locations({listed, other}));
    EXPECT_EQ(filter._subFolderNames, (std::vector<CStdStr>{u"Listed", u"Other [A 1]"}));
    EXPECT_EQ(filter.GetSubFolderProperty(1, u"KIVO.RecordType"), Uri(sample_.folderType));
    EXPECT_EQ(filter._listing.childPermMasks.at(Uri(other)), kFullMask);
    const auto searches = Searches();
    ASSERT_EQ(searches.size(), 1u);
    // The query joins the container with `AND type:` for the folder record type, starts at 1, and
    // carries the command ids.
    EXPECT_EQ(searches[0].Query("q"), "container:" + std::to_string(container_) +
                                          " AND type:" + std::to_string(sample_.folderType));
    EXPECT_EQ(searches[0].Query("cid_SelectedIds"), "RecCheckOut,RecCheckIn,Remove,DropFile");
    EXPECT_EQ(searches[0].Query("start"), "1");

    // Without container record types nothing is asked.
    service_.ClearRequests();
    // An empty list of container types means no search is sent.
    filter.SyncSubContainers(u"container:" + Uri(container_), {}, ListingCursor(), batch);
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(SearchPagesTest, RecordNumbersLoseSlashesAndBackslashes) {
    // Slash and backslash each become a space, and the replacement is logged.
    EXPECT_EQ(Filter().MakeRecordNumberSafe(u"2019/00\\01"), u"2019 00 01");
    EXPECT_TRUE(log_.Contains("Replacing chars: \\/ in Record Number: 2019/00\\01 with spaces."));
}

}  // namespace
