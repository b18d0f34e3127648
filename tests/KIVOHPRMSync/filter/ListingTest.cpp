/*
 * Tests how the sync filter turns a start location into service searches and a listing. The
 * location kinds covered are container records, the root folder's record type and user facts,
 * classifications and their children, favourites, made-by targets and first-revision targets. Each
 * test builds records or classifications in the fake service's model, calls Start with a property
 * map and a location, and then checks three things: the filter's fields, the requests the fake
 * service recorded in order, and the properties written back to the map. Targets that fail to
 * parse must return E_INVALIDARG before any request is sent. A failing service search must fail
 * the listing and leave _listed false.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KIVOCommon/filter/NamedProperties.h"
#include "fakeservice/FakeServiceRoutes.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileFixture.h"
#include "tests/support/HprmFolderTest.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using testsupport::MapOp;
using testsupport::TestPropertyMap;

// Adds helpers to the folder fixture: classifications with a URL and optional filing right,
// locations built from classification or container uris, and the "q" text of recorded searches.
class ListingTest : public testsupport::HprmFolderTest {
protected:
    // A classification of the model (`parent` 0: top level) with a browser URL; its uri.
    std::int64_t AddClassification(const std::string& name, std::int64_t parent = 0,
                                   bool mayFile = true) {
        auto model = service_.Model();
        auto& added = model->AddClassification({.name = name, .parent = parent});
        // Granting NewRecord is what the top-classification test reads back as an add-only
        // permission mask; a classification without it gets the read-only mask.
        if (mayFile) {
            added.grantedCommands = {"NewRecord"};
        }
        // This property is what the listing reports as the child's sub-folder URL.
        added.properties["Url"] =
            fakeservice::JsonPropertyValue("https://records.example/c/" + name);
        return added.uri;
    }
    std::u16string ClassificationLocation(std::int64_t uri) const {
        // A classification location wraps the target "classification=<uri>", the same text the
        // masks are keyed by.
        return Location(u"classification=" + std::u16string(Uri(uri)));
    }
    // The "q" of each search of `endpoint`, in order.
    std::vector<std::string> Queries(const std::string& endpoint) const {
        // Requests with no "q" still add an entry, so the result has one element per recorded
        // request to `endpoint`.
        std::vector<std::string> queries;
        for (const auto& request : RequestsTo(endpoint)) {
            queries.push_back(request.Query("q"));
        }
        return queries;
    }
    std::u16string ContainerLocation() const { return Location(Uri(container_)); }
};

TEST_F(ListingTest, AContainerFolderIsSearchedByItsUri) {
    const std::int64_t minutes = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
    const std::int64_t inner = AddFolder(container_, "Inner", "", "2024-04-04T10:00:00Z");
    // Blanking the known service URL shows that Start takes the URL from the location itself.
    Filter()._serviceUrl = u"";

    // The leading and trailing "/" around the location are tolerated and do not end up in
    // _folderLocation.
    ASSERT_EQ(Start(folder_, u"/" + ContainerLocation() + u"/"), S_OK);
    auto& filter = Filter();
    EXPECT_EQ(filter._folderLocation, ContainerLocation());
    EXPECT_EQ(filter._serviceUrl, CStdStr(service_.BaseUrl()));
    EXPECT_EQ(filter._folderUri, Uri(container_));
    EXPECT_FALSE(filter._listing.isClassificationFolder);
    // A plain container target becomes the query "container:<uri>", and the same text is sent as
    // the search's "q".
    EXPECT_EQ(filter._folderQuery, u"container:" + Uri(container_));
    EXPECT_EQ(Queries("SearchRecords"),
              std::vector<std::string>{"container:" + std::to_string(container_)});
    // Documents filed in the container become items located by their uri, and folder records
    // become sub-folders located by a full location.
    EXPECT_EQ(filter._itemLocations, std::vector<CStdStr>{Uri(minutes)});
    EXPECT_EQ(filter._subFolderLocations, std::vector<CStdStr>{Location(Uri(inner))});
    // Not the root folder: no record-type request, no root-folder facts.
    EXPECT_EQ(service_.Requests().size(), 1u);
    EXPECT_FALSE(folder_->Has(u"KIVO.RecordType"));
    EXPECT_FALSE(folder_->Has(u"KIVO.LoginNameForUser"));
}

TEST_F(ListingTest, TheRootFolderAsksForItsRecordTypeOnceAndGetsTheUsersFacts) {
    // Marking the map as the main folder is what turns on the record-type read and the user facts
    // checked below.
    folder_->SetNum(u"Quellix.MainFolder", 1);
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    const auto reads = RequestsTo("ReadObject");
    ASSERT_EQ(reads.size(), 1u);
    // The record type comes from one read of the container record that asks only for
    // RecordRecordType.
    EXPECT_EQ(reads[0].path, "/HPRMServiceAPI/Record/" + std::to_string(container_));
    EXPECT_EQ(reads[0].Query("properties"), "RecordRecordType");
    EXPECT_EQ(folder_->Str(u"KIVO.RecordType"), Uri(sample_.folderType));
    // The record type is also kept for the root folder's name-value pairs, besides being written
    // to the map.
    EXPECT_EQ(Filter()._nameValuePairsForRootFolder[u"KIVO.RecordType"], Uri(sample_.folderType));
    EXPECT_EQ(folder_->Str(u"KIVO.LoginNameForUser"), u"Alice Archer");
    EXPECT_EQ(folder_->Bool(u"KIVO.DisableFolderCreation"), 0) << "folders may be added";

    // The second start finds KIVO.RecordType already on the map, so it sends no read and only the
    // search.
    service_.ClearRequests();
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    EXPECT_TRUE(RequestsTo("ReadObject").empty()) << "read from the map";
    EXPECT_EQ(Queries("SearchRecords").size(), 1u);
}

TEST_F(ListingTest, TheFolderRecordTypeChoosesTheClientAndMatterSearches) {
    std::int64_t upperClient = 0;
    std::int64_t lowerMatter = 0;
    {
        auto model = service_.Model();
        // Usual behaviours are written in mixed case here ("CLIENT", "matter") to show the match
        // on behaviour ignores case.
        upperClient =
            model->AddRecordType({.name = "C2", .containerLevel = 1, .usualBehaviour = "CLIENT"})
                .uri;
        lowerMatter =
            model->AddRecordType({.name = "M2", .containerLevel = 1, .usualBehaviour = "matter"})
                .uri;
    }
    StoreCatalogue();
    const std::string uri = std::to_string(container_);
    // A client-type folder lists the matter records of its client rather than its own contents.
    const std::string client = "clientRecord:" + uri + " and type:[behaviour:matter]";
    const std::string contents = "container:" + uri;
    // Any record type that is not a client or matter container type, including unknown uris, "-1"
    // and no property at all, falls back to the container search; only text that is no number at
    // all, such as "12abc", also logs "Invalid uri text".
    const struct {
        std::u16string recordType;  // empty: none on the map
        std::string query;
        bool errorLine;
    } cases[] = {
        {Uri(clientType_), client, false},
        {Uri(upperClient), client, false},
        {Uri(matterType_), "matterRecord:" + uri, false},
        {Uri(lowerMatter), "matterRecord:" + uri, false},
        {Uri(sample_.folderType), contents, false},
        {Uri(boxType_), contents, false},
        {Uri(sample_.documentType), contents, false},  // not a container record type
        {u"99", contents, false},
        {u"-1", contents, false},
        {u"", contents, false},
        {u"12abc", contents, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.recordType));
        // Each case gets a fresh map, so no record type from an earlier case is read back.
        TestPropertyMap* map = NewMap();
        if (!c.recordType.empty()) {
            map->SetStr(u"KIVO.RecordType", c.recordType);
        }
        service_.ClearRequests();
        testsupport::LogCapture log;
        ASSERT_EQ(Start(map, ContainerLocation()), S_OK);
        EXPECT_EQ(Queries("SearchRecords"), std::vector<std::string>{c.query});
        EXPECT_EQ(Filter()._folderQuery, CStdStr(c.query));
        EXPECT_EQ(log.Contains("Invalid uri text"), c.errorLine);
    }
    // A record type of one space is neither absent nor a uri: the listing is refused with
    // E_INVALIDARG.
    TestPropertyMap* blank = NewMap();
    blank->SetStr(u"KIVO.RecordType", u" ");
    EXPECT_EQ(Start(blank, ContainerLocation()), E_INVALIDARG);
}

TEST_F(ListingTest, TheRecordFavouritesAreSearchedWithoutARecordType) {
    const std::int64_t liked = AddDocument(container_, "Liked", "2024-04-05T10:00:00Z");
    // Only records flagged as favourites are expected in the "favorite" search's answer.
    service_.Model()->records.at(liked).favorite = true;
    folder_->SetNum(u"Quellix.MainFolder", 1);

    // The favourites target names no record, so even on the main folder no record type is read and
    // _folderUri stays empty, while the user facts are still written.
    ASSERT_EQ(Start(folder_, Location(u"recordfavorites")), S_OK);
    EXPECT_EQ(Queries("SearchRecords"), std::vector<std::string>{"favorite"});
    EXPECT_TRUE(RequestsTo("ReadObject").empty());
    EXPECT_FALSE(folder_->Has(u"KIVO.RecordType"));
    EXPECT_EQ(Filter()._folderUri, u"");
    EXPECT_EQ(Filter()._folderQuery, u"favorite");
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{Uri(liked)});
    EXPECT_EQ(folder_->Str(u"KIVO.LoginNameForUser"), u"Alice Archer");
}

TEST_F(ListingTest, TheTopClassificationListsItsChildrenOnly) {
    const std::int64_t finance = AddClassification("Finance");
    // Legal is added without the NewRecord right, so its mask below is read-only.
    const std::int64_t legal = AddClassification("Legal", 0, false);
    // Budgets is a grandchild of the top level and so must not appear in the top listing.
    AddClassification("Budgets", finance);
    // A query left from an earlier container listing must survive, since only container listings
    // set _folderQuery.
    Filter()._folderQuery = u"container:1";

    // The target is given as "TOP" but is sent as "q=top" below, so the top keyword is matched
    // without regard to case.
    ASSERT_EQ(Start(folder_, Location(u"classification=TOP")), S_OK);
    auto& filter = Filter();
    EXPECT_TRUE(filter._listing.isClassificationFolder);
    EXPECT_EQ(filter._folderUri, u"TOP");
    EXPECT_EQ(filter._folderQuery, u"container:1") << "only a container listing sets it";
    EXPECT_EQ(filter._subFolderNames, (std::vector<CStdStr>{u"Finance", u"Legal"}));
    EXPECT_EQ(filter._subFolderLocations, (std::vector<CStdStr>{ClassificationLocation(finance),
                                                                ClassificationLocation(legal)}));
    EXPECT_EQ(filter._subFolderUrls, (std::vector<CStdStr>{u"https://records.example/c/Finance",
                                                           u"https://records.example/c/Legal"}));
    // Masks are keyed by each child's "classification=<uri>" target, not by its full location.
    const std::map<CStdStr, CStdStr> masks = {
        {u"classification=" + Uri(finance), CStdStr(NamedProperties::PermMaskAddOnly)},
        {u"classification=" + Uri(legal), CStdStr(NamedProperties::PermMaskReadOnly)},
    };
    EXPECT_EQ(filter._listing.childPermMasks, masks);
    EXPECT_TRUE(filter._subFolderProperties.empty()) << "no per-sub-folder entries";
    EXPECT_TRUE(filter._itemNames.empty());
    const auto searches = RequestsTo("SearchClassifications");
    ASSERT_EQ(searches.size(), 1u);
    // The top listing is one classification search for Name, Url and the enabled NewRecord
    // command, first page from start=1 with the default page size of 1000.
    EXPECT_EQ(searches[0].target,
              "/HPRMServiceAPI/Classification?properties=Name,Url,EnabledCommandIds"
              "&cid_SelectedIds=NewRecord&q=top&format=json&pageSize=1000&ExcludeCount=true"
              "&start=1");
    EXPECT_EQ(service_.Requests().size(), 1u) << "no record search";

    // The base reads the masks back by the children's locations.
    bool readOnly = false;
    CStdStr mask;
    // isItemReadOnly finds Legal's read-only mask by its location, and the unchanged request count
    // shows it sends nothing to the service.
    EXPECT_EQ(filter.isItemReadOnly(ClassificationLocation(legal), &readOnly, &mask), S_OK);
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(service_.Requests().size(), 1u);
}

TEST_F(ListingTest, AClassificationListsItsChildrenAndThenItsRecords) {
    const std::int64_t finance = AddClassification("Finance");
    const std::int64_t budgets = AddClassification("Budgets", finance);
    const std::int64_t filed = AddDocument(0, "Plan", "2024-04-05T10:00:00Z");
    // Box is a folder record; filed under Finance it is listed as a sub-folder after the child
    // classifications.
    const std::int64_t box = AddFolder(0, "Box", "", "2024-04-04T10:00:00Z");
    {
        auto model = service_.Model();
        model->records.at(filed).classification = finance;
        model->records.at(box).classification = finance;
        // Budgets is marked a favourite for the favourites listing at the end of this test.
        model->classifications.at(budgets).favorite = true;
    }
    ASSERT_EQ(Start(folder_, ClassificationLocation(finance)), S_OK);
    auto& filter = Filter();
    EXPECT_EQ(filter._folderUri, Uri(finance));
    EXPECT_EQ(filter._subFolderNames, (std::vector<CStdStr>{u"Budgets", u"Box"}));
    EXPECT_EQ(filter._subFolderLocations,
              (std::vector<CStdStr>{ClassificationLocation(budgets), Location(Uri(box))}));
    EXPECT_EQ(filter._itemLocations, std::vector<CStdStr>{Uri(filed)});
    // Sub-folder index 1 is Box (index 0 is Budgets), and a record sub-folder carries its record
    // type as a property.
    EXPECT_EQ(filter.GetSubFolderProperty(1, u"KIVO.RecordType"), Uri(sample_.folderType));
    const auto requests = service_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].endpoint, "SearchClassifications");
    EXPECT_EQ(requests[0].Query("q"), "parent:" + std::to_string(finance));
    EXPECT_EQ(requests[1].endpoint, "SearchRecords");
    EXPECT_EQ(requests[1].Query("q"), "classification:" + std::to_string(finance));
    // The record search asks for the checkout, checkin, remove and drop-file commands on each
    // record.
    EXPECT_EQ(requests[1].Query("cid_SelectedIds"), "RecCheckOut,RecCheckIn,Remove,DropFile");
    EXPECT_EQ(folder_->CustomStr(u"KIVONumBatches"), u"1") << "the pass's folder map";

    // The favourites list: the favourite classifications, then a records search the server
    // answers for that target.
    service_.ClearRequests();
    // The favourites target is sent unchanged as the record search's classification, while the
    // classification search uses "favorite".
    ASSERT_EQ(Start(NewMap(), Location(u"classification=ClassificationFavorites")), S_OK);
    EXPECT_EQ(Queries("SearchClassifications"), std::vector<std::string>{"favorite"});
    EXPECT_EQ(Queries("SearchRecords"),
              std::vector<std::string>{"classification:ClassificationFavorites"});
    EXPECT_EQ(filter._subFolderLocations, std::vector<CStdStr>{ClassificationLocation(budgets)});
    EXPECT_TRUE(filter._itemLocations.empty());
}

// A child whose text cannot be converted (a lone surrogate the service sent) is passed over,
// and the folder's message names it for the host; the other children are listed. A listing
// that passes over none takes its message back, and leaves any other.
TEST_F(ListingTest, ChildrenWhoseTextCannotBeConvertedAreNamedOnTheFolder) {
    const std::int64_t finance = AddClassification("Finance");
    const std::int64_t budgets = AddClassification("Budgets", finance);
    const std::int64_t oddChild = AddClassification("Odd#", finance);
    const std::int64_t plan = AddDocument(0, "Plan", "2024-04-05T10:00:00Z");
    const std::int64_t oddRecord = AddDocument(0, "Low#", "2024-04-04T10:00:00Z");
    {
        auto model = service_.Model();
        model->records.at(plan).classification = finance;
        model->records.at(oddRecord).classification = finance;
        // The fake rewrites these names in its replies to escaped lone surrogates, one high and
        // one low, which the listing cannot convert.
        model->replyEdits = {{"Odd#", "Odd\\ud800"}, {"Low#", "Low\\udfff"}};
    }
    const auto message = [&] { return folder_->Str(u"Quellix.SyncIssueFolderMessage"); };
    ASSERT_EQ(Start(folder_, ClassificationLocation(finance)), S_OK);
    EXPECT_EQ(Filter()._subFolderLocations, std::vector<CStdStr>{ClassificationLocation(budgets)});
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{Uri(plan)});
    // Passed-over classifications are named before passed-over records, each as "<kind> <uri>",
    // separated by commas.
    EXPECT_EQ(message(), u"Not listed as their text cannot be converted: Classification " +
                             std::u16string(Uri(oddChild)) + u", Record " +
                             std::u16string(Uri(oddRecord)));

    service_.Model()->replyEdits.clear();
    // With the reply edits gone nothing is passed over, so the message the last listing set is
    // cleared.
    ASSERT_EQ(Start(folder_, ClassificationLocation(finance)), S_OK);
    EXPECT_EQ(message(), u"");
    // A message set by something else is left alone by a listing that passes over nothing.
    folder_->SetStr(u"Quellix.SyncIssueFolderMessage", u"The folder's access could not be set");
    ASSERT_EQ(Start(folder_, ClassificationLocation(finance)), S_OK);
    EXPECT_EQ(message(), u"The folder's access could not be set");
}

// Many children passed over: the message names the first 20 and counts the rest.
TEST_F(ListingTest, TheFolderMessageNamesTwentyChildrenAndCountsTheRest) {
    std::vector<std::int64_t> odd;
    // Dates count down from 2024-03-31 (i = 0) to 2024-03-10 (i = 21), so odd[0] is the newest,
    // and the message is expected to follow that order.
    for (int i = 0; i < 22; ++i) {
        odd.push_back(
            AddDocument(container_, "Odd#", "2024-03-" + std::to_string(31 - i) + "T10:00:00Z"));
    }
    service_.Model()->replyEdits = {{"Odd#", "Odd\\ud800"}};
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    EXPECT_TRUE(Filter()._itemLocations.empty());
    std::u16string named;
    for (int i = 0; i < 20; ++i) {
        named += (i == 0 ? u"Record " : u", Record ") + std::u16string(Uri(odd[i]));
    }
    // Of the 22 passed-over records, the first 20 are named and the remaining 22 - 20 = 2 are
    // counted.
    EXPECT_EQ(folder_->Str(u"Quellix.SyncIssueFolderMessage"),
              u"Not listed as their text cannot be converted: " + named + u" and 2 more");
}

TEST_F(ListingTest, ChildClassificationsCountAgainstTheItemLimitInEveryContentMode) {
    // With pages of 2 and a limit of 3, the first page gives A and B, the second from start=3
    // gives C and D, and D is dropped at the limit; no third page from start=5 is asked for.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000002", "\"HPRMSync.MaxItems\"=dword:00000003"});
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        AddClassification(name);
    }
    for (const ContentMode mode :
         {ContentMode::Items, ContentMode::SubFolders, ContentMode::Both}) {
        // The limit holds whether the mode asks for items, sub-folders or both.
        SCOPED_TRACE(static_cast<int>(mode));
        service_.ClearRequests();
        ASSERT_EQ(Start(NewMap(), Location(u"classification=top"), mode), S_OK);
        EXPECT_EQ(Filter()._subFolderNames, (std::vector<CStdStr>{u"A", u"B", u"C"}));
        std::vector<std::string> starts;
        for (const auto& request : RequestsTo("SearchClassifications")) {
            starts.push_back(request.Query("start"));
            EXPECT_EQ(request.Query("pageSize"), "2");
        }
        EXPECT_EQ(starts, (std::vector<std::string>{"1", "3"}));
    }
}

TEST_F(ListingTest, AChildClassificationWithoutAUriFailsTheListing) {
    // A successful reply whose single classification has a name but no uri.
    const FakeFailure noUri{.status = 200,
                            .body = R"({"Results":[{"ClassificationName":{"Value":"X"}}]})",
                            .contentType = "application/json",
                            .times = 0};
    service_.Fail("SearchClassifications", noUri);
    EXPECT_TRUE(FAILED(Start(folder_, Location(u"classification=top"))));
    EXPECT_FALSE(Filter()._listed);
    // The failed start leaves _folderLocation unusable for GetContents, so it is set by hand
    // before GetContents is called directly.
    Filter()._folderLocation = Location(u"classification=top");
    // Called directly, GetContents throws instead of returning the failing HRESULT.
    EXPECT_THROW(Filter().GetContents(folder_, ContentMode::Both), std::exception);
}

TEST_F(ListingTest, NothingToSyncListsNothingButStartsANewListing) {
    auto& filter = Filter();
    // State from an earlier listing is planted in every field so the checks below show that a
    // Nothing start resets each one.
    filter._subFolderUrls = {u"u"};
    filter._itemUrls = {u"u"};
    filter._itemRevisions = {2};
    filter._listing.childPermMasks = {{u"1", u"m"}};
    filter._listing.continuationStart = u"1001";
    filter._listing.isFullListing = false;
    filter._listing.fullListingCompletedAt = 45000;
    filter._listing.batchMode = true;
    filter._listing.batchesLoaded = true;
    filter._listing.folderCommandIdsFetched = true;
    filter._listing.folderCommandIds = {u"Remove"};
    filter._listing.contentRemovalsFetched = true;
    filter._listing.incrDocId = u"9";
    filter._listing.incrLastFullDate = u"2024-01-01T00:00:00";
    folder_->SetNum(u"Quellix.MainFolder", 1);

    // In Nothing mode the target is still parsed, but no request is sent and, even on the main
    // folder, no user facts are written.
    ASSERT_EQ(Start(folder_, Location(u"classification=5"), ContentMode::Nothing), S_OK);
    EXPECT_TRUE(log_.Contains("Nothing to sync"));
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_FALSE(folder_->Has(u"KIVO.LoginNameForUser"));
    EXPECT_TRUE(filter._listing.isClassificationFolder);
    EXPECT_EQ(filter._folderUri, u"5");
    EXPECT_TRUE(filter._subFolderUrls.empty());
    EXPECT_TRUE(filter._itemUrls.empty());
    EXPECT_TRUE(filter._itemRevisions.empty());
    EXPECT_TRUE(filter._listing.childPermMasks.empty());
    EXPECT_FALSE(filter._listing.batchMode || filter._listing.batchesLoaded ||
                 filter._listing.folderCommandIdsFetched || filter._listing.contentRemovalsFetched);
    EXPECT_TRUE(filter._listing.folderCommandIds.empty());
    // A reset listing is a full listing again with no completion time and no incremental position.
    EXPECT_TRUE(filter._listing.isFullListing);
    EXPECT_EQ(filter._listing.fullListingCompletedAt, 0);
    EXPECT_EQ(filter._listing.incrDocId, u"");
    EXPECT_EQ(filter._listing.incrLastFullDate, u"");
    EXPECT_FALSE(filter.HasMoreItems());

    // A start point given as a text lists nothing as well.
    testsupport::LogCapture log;
    _bstr_t error;
    // Setting the start point from text also lists nothing, and it parses the container location
    // so the classification flag set by the previous start is cleared.
    EXPECT_EQ(filter_->raw_SetSyncStartPointByString(_bstr_t(ContainerLocation().c_str()),
                                                     error.GetAddress()),
              S_OK);
    EXPECT_TRUE(log.Contains("Nothing to sync"));
    EXPECT_FALSE(filter._listing.isClassificationFolder);
    EXPECT_EQ(filter._folderUri, Uri(container_));
}

TEST_F(ListingTest, TheRootFolderFactsMayFailWithoutFailingTheListing) {
    const struct {
        const char* name;
        // Each case fails one step of the root-folder facts; the listing must still succeed and
        // log the step's line.
        const char16_t* failingProperty;  // null: the user request fails
        MapOp op;
        const char* line;
        // Only when the folder-creation flag fails has the login name already been written, so it
        // is expected on the map.
        bool loginName;
    } cases[] = {
        {"user request", nullptr, MapOp::PutItemStr,
         "KIVOHPRMSyncFilterImpl::GetContents: Caught HRESULT at interface", false},
        {"login name", u"KIVO.LoginNameForUser", MapOp::PutItemStr,
         "KIVOHPRMSyncFilterImpl::GetContents: Caught HRESULT at interface", false},
        {"folder creation", u"KIVO.DisableFolderCreation", MapOp::PutItemBool,
         "Failed to set foldercreation property on repository 80070005", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPropertyMap* map = NewMap();
        map->SetNum(u"Quellix.MainFolder", 1);
        // The record type is preset so no record read happens and only the facts can fail.
        map->SetStr(u"KIVO.RecordType", Uri(sample_.folderType));
        service_.ClearFailures();
        if (c.failingProperty == nullptr) {
            // A failing user request means no login name is written at all.
            service_.Fail("LocationMe", FakeFailure{.status = 500});
        } else {
            // 80070005 in the folder-creation line is the hex form of E_ACCESSDENIED.
            map->Fail(c.op, c.failingProperty, E_ACCESSDENIED);
        }
        testsupport::LogCapture log;
        EXPECT_EQ(Start(map, ContainerLocation()), S_OK);
        EXPECT_TRUE(Filter()._listed);
        EXPECT_TRUE(log.Contains(c.line));
        EXPECT_EQ(map->Has(u"KIVO.LoginNameForUser"), c.loginName);
    }
}

TEST_F(ListingTest, TheRootFolderSaysWhenFoldersMayNotBeAdded) {
    // With CanAddFolders set to 0 the root folder is told that folder creation is disabled.
    WriteSettings({"\"HPRMSync.CanAddFolders\"=dword:00000000"});
    folder_->SetNum(u"Quellix.MainFolder", 1);
    folder_->SetStr(u"KIVO.RecordType", Uri(sample_.folderType));
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    EXPECT_EQ(folder_->Bool(u"KIVO.DisableFolderCreation"), 1);
}

TEST_F(ListingTest, AFailingSearchFailsTheListing) {
    // A search that answers 500 makes Start return E_FAIL and leaves the listing unmarked.
    service_.Fail("SearchRecords", FakeFailure{.status = 500, .times = 0});
    EXPECT_EQ(Start(folder_, ContainerLocation()), E_FAIL);
    EXPECT_FALSE(Filter()._listed);
    Filter()._folderLocation = ContainerLocation();
    // GetContents called directly throws the bare HRESULT, which ThrownBareHResult catches and
    // returns.
    EXPECT_EQ(ThrownBareHResult([&] { Filter().GetContents(folder_, ContentMode::Both); }), E_FAIL);
}

TEST_F(ListingTest, EachListingStartsFromItsOwnFolderState) {
    // Pages of 2 over 3 documents leave more items after the first page, giving continuation state
    // to check for leaks.
    WriteSettings({"\"HPRMSync.PageSize\"=dword:00000002",
                   "\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001"});
    for (const char* title : {"A", "B", "C"}) {
        AddDocument(container_, title, "2024-04-05T10:00:00Z");
    }
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    ASSERT_TRUE(Filter().HasMoreItems());

    // Neither a listing that fails before its search nor one that runs none reports or
    // stores the container's continuation or incremental state.
    EXPECT_EQ(Start(NewMap(), Location(u"abc")), E_INVALIDARG);
    EXPECT_FALSE(Filter().HasMoreItems());

    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    ASSERT_TRUE(Filter().HasMoreItems());
    TestPropertyMap* top = NewMap();
    // A classification listing has no continuation of the container listing either.
    ASSERT_EQ(Start(top, Location(u"classification=top")), S_OK);
    EXPECT_FALSE(Filter().HasMoreItems());
    // After the classification listing the post-sync update writes an empty change token, the
    // incremental doc id "\t\t\t" and no last full sync date.
    ASSERT_EQ(filter_->raw_PostContentSyncFolderUpdate(top), S_OK);
    EXPECT_EQ(top->Str(u"ChangeToken"), u"");
    EXPECT_EQ(top->Str(u"KIVO.IncrementalSyncLastDocId"), u"\t\t\t");
    EXPECT_FALSE(top->Has(u"KIVO.LastFullSyncDateTime"));
}

TEST_F(ListingTest, ALocationOfAnotherServiceIsSplitAndABareTargetIsNot) {
    // A location that carries its own service URL replaces the one already known.
    Filter()._serviceUrl = u"https://old.example/api";
    ASSERT_EQ(Start(folder_, ContainerLocation()), S_OK);
    EXPECT_EQ(Filter()._serviceUrl, CStdStr(service_.BaseUrl()));
    EXPECT_EQ(Queries("SearchRecords"),
              std::vector<std::string>{"container:" + std::to_string(container_)});

    // Without ";" the location is the target, on the service URL already known.
    const struct {
        std::u16string location;
        const char* endpoint;
        std::string query;
    } cases[] = {
        {Uri(container_), "SearchRecords", "container:" + std::to_string(container_)},
        {u"classification=top", "SearchClassifications", "top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        service_.ClearRequests();
        ASSERT_EQ(Start(NewMap(), c.location), S_OK);
        EXPECT_EQ(Queries(c.endpoint), std::vector<std::string>{c.query});
    }
}

TEST_F(ListingTest, TargetsThatAreNoUriAreRefusedBeforeAnythingIsSent) {
    // Each target is rejected by the uri or classification parser: empty, extra query text, a
    // negative number, trailing text or an unknown favourites keyword.
    const std::u16string cases[] = {
        Location(u""),
        Location(u"12 or container:1"),
        Location(u"12&start=5"),
        Location(u"-12"),
        Location(u"classification=12x"),
        Location(u"classification=12&q=top"),
        Location(u"classification=MyClassificationFavorites"),
        u"https://other.example/api",  // no ";": the whole text is the target
    };
    for (const auto& location : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(location));
        testsupport::LogCapture log;
        service_.ClearRequests();
        EXPECT_EQ(Start(NewMap(), location), E_INVALIDARG);
        EXPECT_TRUE(log.Contains("Invalid uri text") ||
                    log.Contains("Invalid classification target"));
        // Refusal happens before any request is sent.
        EXPECT_TRUE(service_.Requests().empty());
    }
}

}  // namespace

TEST_F(ListingTest, AMadeBySearchListsTheUsersDocumentsAcrossTheRepository) {
    const std::int64_t other = AddFolder(0, "Elsewhere", "", "2024-01-02T00:00:00Z");
    const std::int64_t early = AddDocument(container_, "Early", "2024-04-05T10:00:00Z");
    const std::int64_t late = AddDocument(other, "Late", "2024-04-06T10:00:00Z");
    const std::int64_t someoneElses = AddDocument(other, "Theirs", "2024-04-06T10:00:00Z");
    {
        auto model = service_.Model();
        // Late is created one second after someoneElses; with the since bound of 09:00:00 both
        // pass the date test, but someoneElses has another creator.
        model->records.at(late).dateCreated = "2024-04-06T09:00:01Z";
        model->records.at(someoneElses).dateCreated = "2024-04-06T09:00:00Z";
        model->records.at(someoneElses).properties["RecordCreator"] =
            fakeservice::JsonReference("Location", sample_.person + 100, "Bob");
    }
    const std::u16string user = Uri(sample_.person);
    const std::string creator = "creator:" + std::to_string(sample_.person);
    const struct {
        std::u16string target;
        std::string query;  // empty: refused
        std::vector<std::int64_t> listed;
    } cases[] = {
        {u"madeBy=" + user, creator, {late, early}},
        {u"madeBy=" + user + u",since=2024-04-06T09:00:00.9999999",
         creator + " and created>=2024-04-06T09:00:00",
         {late}},
        {u"madeBy=" + user + u",since=2024-04-07T00:00:00Z",
         creator + " and created>=2024-04-07T00:00:00",
         {}},
        {u"madeBy=", "", {}},
        {u"madeBy=1 or 1", "", {}},
        {u"madeBy=" + user + u",since=", "", {}},
        {u"madeBy=" + user + u",since=2024-04-07 or x", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.target));
        service_.ClearRequests();
        const HRESULT hr = Start(NewMap(), Location(c.target));
        if (c.query.empty()) {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_TRUE(service_.Requests().empty());
            continue;
        }
        ASSERT_EQ(hr, S_OK);
        const auto searches = RequestsTo("SearchRecords");
        ASSERT_EQ(searches.size(), 1u);
        EXPECT_EQ(searches[0].Query("q"), c.query);
        // Made-by searches ask for RecordContainer as well, since their records may be filed in
        // any folder.
        EXPECT_NE(searches[0].Query("properties").find(",RecordContainer"), std::string::npos);
        std::vector<CStdStr> listed;
        for (const std::int64_t uri : c.listed) {
            listed.push_back(Uri(uri));
        }
        EXPECT_EQ(Filter()._itemLocations, listed);
        // A made-by listing gives documents only, never sub-folders.
        EXPECT_TRUE(Filter()._subFolderLocations.empty()) << "documents only";
    }
    service_.ClearRequests();
    ASSERT_EQ(Start(NewMap(), ContainerLocation()), S_OK);
    EXPECT_EQ(RequestsTo("SearchRecords")[0].Query("properties").find("RecordContainer"),
              std::string::npos)
        << "a folder's listing does not ask where its records are filed";
}

// The first revision of a record is listed as the one item of its target, and its read
// downloads that revision's bytes; a target that is no uri sends nothing, and a service that
// gives no revisions fails the listing.
TEST_F(ListingTest, AFirstRevisionListingReadsTheRecordsFirstRevision) {
    const std::int64_t revised = AddDocument(container_, "Memo", "2024-04-05T10:00:00Z");
    const std::int64_t empty = AddFolder(container_, "Inner", "", "2024-04-04T10:00:00Z");
    {
        auto model = service_.Model();
        // Revision 1 is given the first content, and ReviseRecord then adds a later revision, so
        // the current document differs from revision 1.
        model->records.at(revised).document = "made there";
        model->records.at(revised).properties["RecordRevisionNumber"] =
            fakeservice::JsonPropertyValue(1);
        fakeservice::ReviseRecord(model->records.at(revised), "revised there");
    }
    const std::u16string target = u"firstRevisionOf=" + std::u16string(Uri(revised));
    ASSERT_EQ(Start(NewMap(), Location(target)), S_OK);
    const auto searches = RequestsTo("SearchRevisions");
    ASSERT_EQ(searches.size(), 1u);
    // The target becomes a revision search for the record's revision number 1.
    EXPECT_EQ(searches[0].Query("q"), "record:" + std::to_string(revised) + " and number:1");
    const CStdStr first(std::to_string(fakeservice::RevisionUri(revised, 1)));
    EXPECT_EQ(Filter()._itemLocations, std::vector<CStdStr>{first});
    // The single item's revision number is 1.
    EXPECT_EQ(Filter()._itemRevisions, std::vector<LONG>{1});
    EXPECT_TRUE(Filter()._subFolderLocations.empty());

    testsupport::TempDirectory folder;
    const CStdStr path(folder.WideFile("first"));
    BSTR name = nullptr;
    // Item 0, the listed revision, is retrieved to a file under the temporary folder.
    ASSERT_EQ(filter_->raw_RetrieveItemToPath(0, _bstr_t(path.c_str()), &name, NewMap(),
                                              VARIANT_FALSE, _bstr_t(u"first")),
              S_OK);
    SysFreeString(name);
    // The file holds revision 1's bytes, fetched through the revision document endpoint instead of
    // the record's current document.
    EXPECT_EQ(testsupport::FileBytes(folder.File("first")), "made there");
    EXPECT_EQ(RequestsTo("ReadRevisionDocument").size(), 1u);
    EXPECT_TRUE(RequestsTo("ReadDocument").empty());
    // A revision the service cannot find gives no file, not an empty one.
    const CStdStr second(std::to_string(fakeservice::RevisionUri(revised, 7)));
    EXPECT_EQ(Filter().CopyFileToLocal(second, CStdStr(folder.WideFile("none")), nullptr, u""),
              E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(folder.File("none")));

    // A record without a document has no revision to list.
    ASSERT_EQ(Start(NewMap(), Location(u"firstRevisionOf=" + std::u16string(Uri(empty)))), S_OK);
    EXPECT_TRUE(Filter()._itemLocations.empty());

    // An empty uri, extra text, a negative uri or a since part all leave the target unparsed, so
    // nothing is sent.
    for (const std::u16string bad : {u"firstRevisionOf=", u"firstRevisionOf=1 or 1",
                                     u"firstRevisionOf=-3", u"firstRevisionOf=1,since=x"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(bad));
        service_.ClearRequests();
        EXPECT_EQ(Start(NewMap(), Location(bad)), E_INVALIDARG);
        EXPECT_TRUE(service_.Requests().empty());
    }

    // A service without revisions answers 404: the listing fails, nothing is listed.
    service_.Fail("SearchRevisions", FakeFailure{.status = 404, .times = 0});
    EXPECT_EQ(Start(NewMap(), Location(target)), E_FAIL);
    EXPECT_TRUE(Filter()._itemLocations.empty());
}
