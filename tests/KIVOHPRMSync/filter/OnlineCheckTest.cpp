/*
 * Tests the filter's online change check, raw_HasChangesOnline, against a fake record service, and
 * the property comparisons FindChangedServerProps and FilterFullCheckHasNoChanges. The fixture
 * adds one document to the listing container, points the repository map at the fake service and
 * ties the item to the document by storing its uri in "Quellix.FromServerFileId". Each
 * OnlineCheckTest case first calls Sync, so the item matches its record and the request log is
 * empty. It then changes the record through OnServer or changes the item's own properties, and
 * reads the HRESULT and change code that Check returns. ServerPropsTest calls the comparison
 * helpers directly with hand-built property lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/CodePage.h"
#include "tests/support/FakeDotNetAccess.h"
#include "tests/support/HprmListingTest.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::TestPropertyMap;
using PropertyValues = LSBaseFileSyncFilter::PropertyValues;

// An item synced with its record (by the single-item refresh), and the repository map that
// names the service.
class OnlineCheckTest : public testsupport::HprmListingTest {
protected:
    OnlineCheckTest() {
        // The service URL must be in the repository map before any check;
        // MissingArgumentsAndItemsWithoutAUsableUri empties it to show the check then refuses to
        // run.
        repository_->SetStr(u"KIVO.WebServiceURL", platform::Utf8ToUtf16(service_.BaseUrl()));
        document_ = AddDocument(container_, "Minutes", "2024-04-05T10:00:00Z");
        // The item's server id is the document's uri text, which the check sends as the "uri:"
        // search term seen in AnItemInStepWithItsRecordHasNoChange.
        item_->SetStr(u"Quellix.FromServerFileId", Uri(document_));
    }
    // The fixture holds the one reference each Create gave it and releases it here; maps made
    // inside a test, such as the call informer, are released by that test.
    ~OnlineCheckTest() override {
        item_->Release();
        repository_->Release();
    }

    // Brings the item up to date with its record and forgets the requests.
    void Sync() {
        // The single-item refresh copies the record's properties onto the item, so a check made
        // right after finds nothing changed; clearing the requests leaves only the check's own
        // calls in the log.
        EXPECT_EQ(Filter().RetrieveIndividualItemToPathProperties(Uri(document_), item_), S_OK);
        service_.ClearRequests();
    }
    // The change code of the online check, from a code preset to 7.
    std::pair<HRESULT, LONG> Check() {
        // Presetting 7, a code no case expects, shows that the call wrote the code, including the
        // 0 that each failure case expects.
        LONG code = 7;
        const HRESULT hr = Filter().raw_HasChangesOnline(repository_, item_, &code, informer_, 0);
        return {hr, code};
    }
    // Changes the record on the server.
    void OnServer(const std::function<void(fakeservice::FakeRecord&)>& change) {
        auto model = service_.Model();
        // records.at throws if the document is missing from the model, so a wrong uri fails the
        // test instead of silently editing nothing.
        change(model->records.at(document_));
    }
    void CheckOutTo(const char* name) {
        OnServer([&](fakeservice::FakeRecord& record) {
            // Puts a Location reference to the sample person, under the given name, into the
            // record's check-out holder.
            record.properties["RecordCheckedOutTo"] =
                fakeservice::JsonReference("Location", sample_.person, name);
        });
    }

    // Record uri of the one document under test, set by the constructor.
    std::int64_t document_ = 0;
    TestPropertyMap* item_ = TestPropertyMap::Create();
    TestPropertyMap* repository_ = TestPropertyMap::Create();
};

// Builds the expected pair, so one EXPECT_EQ compares both the HRESULT and the code that Check
// returns.
std::pair<HRESULT, LONG> Code(HRESULT hr, LONG code) {
    return {hr, code};
}

TEST_F(OnlineCheckTest, AnItemInStepWithItsRecordHasNoChange) {
    Sync();
    EXPECT_EQ(Check(), Code(S_OK, 0));

    const std::vector<FakeServiceRequest> requests = service_.Requests();
    // Exactly one request: the check runs a single search and reads nothing else.
    ASSERT_EQ(requests.size(), 1u);
    // The listing's record search by uri, on one page without paging keys.
    EXPECT_EQ(requests[0].endpoint, "SearchRecords");
    EXPECT_EQ(requests[0].Query("q"), "uri:" + std::to_string(document_));
    EXPECT_EQ(requests[0].Query("cid_SelectedIds"), "RecCheckOut,RecCheckIn,Remove,DropFile");
    EXPECT_FALSE(requests[0].HasQuery("start"));
    EXPECT_FALSE(requests[0].HasQuery("pageSize"));
}

// The request waits with the informer passed to the call, not the fixture's; the fixture
// informer's call count must stay as it was.
TEST_F(OnlineCheckTest, TheRequestWaitsWithTheInformerOfTheCall) {
    Sync();
    const size_t before = informer_->Calls().size();
    testsupport::TestShutdownInformer* callInformer = testsupport::TestShutdownInformer::Create();
    LONG code = 7;
    EXPECT_EQ(Filter().raw_HasChangesOnline(repository_, item_, &code, callInformer, 0), S_OK);
    EXPECT_FALSE(callInformer->Calls().empty());
    EXPECT_EQ(informer_->Calls().size(), before);

    // A shutdown ends the wait: the guard's failure, the code left at 0.
    callInformer->ShutdownAfter(0);
    code = 7;
    // With the shutdown asked for at once, the call fails with E_FAIL and the code is set to 0,
    // not left at 7.
    EXPECT_EQ(Filter().raw_HasChangesOnline(repository_, item_, &code, callInformer, 0), E_FAIL);
    EXPECT_EQ(code, 0);
    callInformer->Release();
}

TEST_F(OnlineCheckTest, ACheckoutUserOfAnotherNameIsAChange) {
    Sync();
    CheckOutTo("Alice Archer");
    // A changed check-out holder gives code 1, or 4 when the item is also changed locally
    // ("MessageIsUnchanged" false) or carries the issue "CONFLICT"; "in conflict" shows the issue
    // wins over a true flag, and "conflict" in another case or any other issue does not count.
    const struct {
        const char* name;
        const char16_t* issue;  // "Quellix.SyncIssueType"; null: absent
        int unchangedFlag;      // "Quellix.MessageIsUnchanged"; -1: absent
        LONG expected;
    } cases[] = {
        {"server only", nullptr, -1, 1},
        {"marked unchanged", nullptr, 1, 1},
        {"changed locally", nullptr, 0, 4},
        {"in conflict", u"CONFLICT", 1, 4},
        {"an issue of another case", u"conflict", -1, 1},
        {"another issue", u"DUPLICATE", -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both properties are removed each round so a case sees only its own values, not those
        // left by the case before.
        item_->Remove(u"Quellix.SyncIssueType");
        item_->Remove(u"Quellix.MessageIsUnchanged");
        if (c.issue != nullptr) {
            item_->SetStr(u"Quellix.SyncIssueType", c.issue);
        }
        if (c.unchangedFlag >= 0) {
            // A true flag is stored as 0xFF, a false one as 0.
            item_->SetBool(u"Quellix.MessageIsUnchanged", c.unchangedFlag != 0 ? 0xFF : 0);
        }
        EXPECT_EQ(Check(), Code(S_OK, c.expected));
    }
    // The same user, whatever the case: no change.
    item_->SetStr(u"ows-CheckoutUser", u"ALICE archer");
    // "ALICE archer" against the record's "Alice Archer" still matches.
    EXPECT_EQ(Check(), Code(S_OK, 0));
}

// A later dateLastUpdated makes the check compare the record's properties one by one; a title that
// differs only in case is no change.
TEST_F(OnlineCheckTest, NewerRecordsAreComparedPropertyByProperty) {
    Sync();
    const struct {
        const char* name;
        const char* title;  // the record's new title
        LONG expected;
    } cases[] = {
        // Only "HPRM-DateLastUpdated" differs, which is ignored.
        {"same title", "Minutes", 0},
        {"title of another case", "MINUTES", 0},
        {"another title", "Minutes (final)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round sets the same later date, so only the title decides; rounds run in order on
        // the record the round before left.
        OnServer([&](fakeservice::FakeRecord& record) {
            record.title = c.title;
            record.dateLastUpdated = "2024-04-06T10:00:00Z";
        });
        EXPECT_EQ(Check(), Code(S_OK, c.expected));
    }
    // The log joins the server value and the next label with no blank between them.
    EXPECT_TRUE(
        log_.Contains("Doc has changed prop: HPRM-RecordTitle propValueOnServer: Minutes (final)"
                      "strPropValueOnSyncItem: Minutes"));
}

// The title changes but dateLastUpdated keeps its synced value, so the check reports 0 even though
// the item is changed locally.
TEST_F(OnlineCheckTest, EqualDatesAreNoChangeEvenForAnItemChangedLocally) {
    Sync();
    OnServer([](fakeservice::FakeRecord& record) { record.title = "Renamed"; });
    item_->SetBool(u"Quellix.MessageIsUnchanged", 0);
    EXPECT_EQ(Check(), Code(S_OK, 0));
}

// Setting a user-requested overwrite date makes the same unchanged-date case report 4 for a
// locally changed item, where EqualDatesAreNoChangeEvenForAnItemChangedLocally got 0.
TEST_F(OnlineCheckTest, TheDateTheUserChoseToOverwriteComesFirst) {
    Sync();
    OnServer([](fakeservice::FakeRecord& record) { record.title = "Renamed"; });
    item_->SetDate(u"KIVO.UserRequestedOverwriteServerLastModified", 45000.5);
    item_->SetBool(u"Quellix.MessageIsUnchanged", 0);
    EXPECT_EQ(Check(), Code(S_OK, 4));
}

// Without RemoteFileLastModified, or with an overwrite date of 0, the check returns 0 without
// sending any request, even though the record's check-out holder changed.
TEST_F(OnlineCheckTest, AnItemWithoutALocalDateIsUnchangedUnasked) {
    Sync();
    CheckOutTo("Alice Archer");
    item_->Remove(u"RemoteFileLastModified");
    EXPECT_EQ(Check(), Code(S_OK, 0));
    item_->SetDate(u"RemoteFileLastModified", 45000.5);
    item_->SetDate(u"KIVO.UserRequestedOverwriteServerLastModified", 0);
    EXPECT_EQ(Check(), Code(S_OK, 0));
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(OnlineCheckTest, MissingArgumentsAndItemsWithoutAUsableUri) {
    Sync();
    item_->SetBool(u"Quellix.MessageIsUnchanged", 0);
    LONG code = 7;
    // A null item is refused with E_INVALIDARG, and the code is still reset to 0.
    EXPECT_EQ(Filter().raw_HasChangesOnline(repository_, nullptr, &code, informer_, 0),
              E_INVALIDARG);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(log_.Contains("KIVOHPRMSyncFilterImpl::raw_HasChangesOnlineUnexpected return: "));
    code = 7;
    // A null repository map is refused the same way, with its own log line.
    EXPECT_EQ(Filter().raw_HasChangesOnline(nullptr, item_, &code, informer_, 0), E_INVALIDARG);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(log_.Contains("Failed to find top repos prop map"));
    // A null code pointer gives E_POINTER.
    EXPECT_EQ(Filter().raw_HasChangesOnline(repository_, item_, nullptr, informer_, 0), E_POINTER);

    // An empty server id is E_FAIL, not E_INVALIDARG.
    item_->SetStr(u"Quellix.FromServerFileId", u"");
    EXPECT_EQ(Check(), Code(E_FAIL, 0));
    EXPECT_TRUE(
        log_.Contains("unable to locate QuellixFromServerFileId property for document to "
                      "check for changes online"));
    // A query term of its own would change the search.
    item_->SetStr(u"Quellix.FromServerFileId", u"5 or favorite");
    EXPECT_EQ(Check(), Code(E_INVALIDARG, 0));
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"5 or favorite\""));

    item_->SetStr(u"Quellix.FromServerFileId", Uri(document_));
    // With the uri restored but the service URL empty, the check is refused before any request.
    repository_->SetStr(u"KIVO.WebServiceURL", u"");
    EXPECT_EQ(Check(), Code(E_INVALIDARG, 0));
    EXPECT_TRUE(log_.Contains("Could not find service API url in top repository folder. "));
    // None of the failures above reached the service.
    EXPECT_TRUE(service_.Requests().empty());
}

// Zero results and two results both give E_INVALIDARG, a 500 reply gives E_FAIL, and every case
// leaves the code at 0.
TEST_F(OnlineCheckTest, AReplyWithoutExactlyOneRecordOrAFailedOneIsAFailure) {
    Sync();
    const struct {
        const char* name;
        FakeFailure failure;
        HRESULT expected;
    } cases[] = {
        {"none", {.status = 200, .body = R"({"Results":[]})"}, E_INVALIDARG},
        {"two", {.status = 200, .body = R"({"Results":[{"Uri":1},{"Uri":2}]})"}, E_INVALIDARG},
        {"refused", {.status = 500, .body = "down"}, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes SearchRecords answer with this case's reply instead of the fake model's result.
        service_.Fail("SearchRecords", c.failure);
        EXPECT_EQ(Check(), Code(c.expected, 0));
    }
    EXPECT_TRUE(log_.Contains("Unable to determine results of getRecLastMod query "));
}

// With HPRMSync.UseSDK set, the check reads the record once through the registered component and
// sends no web request, yet still reports the changed check-out holder as code 1.
TEST_F(OnlineCheckTest, TheSdkComponentReadsTheRecordWhenConfigured) {
    WriteSettings({"\"HPRMSync.UseSDK\"=dword:00000001"});
    auto script = std::make_shared<testsupport::FakeDotNetAccessScript>();
    script->service = &service_;
    testsupport::FakeDotNetAccess::Register(script);
    Sync();
    CheckOutTo("Alice Archer");
    EXPECT_EQ(Check(), Code(S_OK, 1));
    EXPECT_EQ(script->recordReads, std::vector<LONGLONG>{document_});
    EXPECT_TRUE(service_.Requests().empty());
    EXPECT_TRUE(log_.Contains("Using SDK"));
    // The filter is disposed before the component is unregistered.
    EXPECT_EQ(Filter().raw_Dispose(), S_OK);
    testsupport::FakeDotNetAccess::Unregister();
}

// Calls the comparison helpers on one item map directly, without a listing.
class ServerPropsTest : public testsupport::HprmFilterTest {
protected:
    ~ServerPropsTest() override { item_->Release(); }
    TestPropertyMap* item_ = TestPropertyMap::Create();
};

// FindChangedServerProps returns true when no compared property differs. Only names starting
// "HPRM-" in that case are compared, so fromUser and hprm-lower are skipped. Values are compared
// without case, an absent item title counts as a change, and checkoutIgnored leaves out the
// check-out properties.
TEST_F(ServerPropsTest, EveryServerPropertyButTheIgnoredOnesIsCompared) {
    const PropertyValues server = {
        {u"HPRM-RecordTitle", u"Minutes"},
        {u"HPRM-DateLastUpdated", u"2024-04-06T10:00:00Z"},
        {u"HPRM-RecordCheckedOutTo", u"Alice Archer"},
        {u"HPRM-RecordIsCheckedOut", u"true"},
        {u"HPRM-RecordNotes", u""},
        {u"fromUser", u"Alice Archer"},
        {u"hprm-lower", u"x"},
    };
    const struct {
        const char* name;
        PropertyValues item;
        bool checkoutIgnored;
        bool same;
    } cases[] = {
        {"all but the ignored and the unprefixed",
         {{u"HPRM-RecordTitle", u"Minutes"},
          {u"HPRM-RecordCheckedOutTo", u"Alice Archer"},
          {u"HPRM-RecordIsCheckedOut", u"TRUE"}},
         false,
         true},
        {"a title of another case", {{u"HPRM-RecordTitle", u"mINUTES"}}, true, true},
        {"another title", {{u"HPRM-RecordTitle", u"Agenda"}}, true, false},
        {"an absent title", {}, true, false},
        {"the check-out names left out", {{u"HPRM-RecordTitle", u"Minutes"}}, true, true},
        {"the check-out names compared", {{u"HPRM-RecordTitle", u"Minutes"}}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each server name is removed from the item first, so only the case's own properties are
        // present.
        for (const auto& [name, value] : server) {
            item_->Remove(name.c_str());
        }
        for (const auto& [name, value] : c.item) {
            item_->SetStr(name.c_str(), value);
        }
        EXPECT_EQ(Filter().FindChangedServerProps(server, item_, c.checkoutIgnored), c.same);
    }
    EXPECT_TRUE(
        log_.Contains("Doc has changed prop: HPRM-RecordTitle propValueOnServer: Minutes"
                      "strPropValueOnSyncItem: Agenda"));
}

// With the ignore list set empty, HPRM-DateLastUpdated is compared as well, and the differing
// dates make the result false.
TEST_F(ServerPropsTest, AnEmptyIgnoreListComparesTheDatesToo) {
    WriteSettings({"\"HPRMSync.IgnorePropsFilterFullCheckHasNoChanges\"=\"\""});
    item_->SetStr(u"HPRM-DateLastUpdated", u"2024-04-05T10:00:00Z");
    EXPECT_FALSE(Filter().FindChangedServerProps(
        {{u"HPRM-DateLastUpdated", u"2024-04-06T10:00:00Z"}}, item_, false));
    // HPRM-RecordIsCheckedOut, absent on the item, counts as a change when compared.
    EXPECT_FALSE(
        Filter().FindChangedServerProps({{u"HPRM-RecordIsCheckedOut", u"true"}}, item_, false));
    // The check-out names are still left out of the full check.
    EXPECT_TRUE(
        Filter().FindChangedServerProps({{u"HPRM-RecordIsCheckedOut", u"true"}}, item_, true));
}

TEST_F(ServerPropsTest, TheIgnoreListIsCutAtCommasBlanksAndTabs) {
    // The setting is cut into HPRM-A and HPRM-B; the empty pieces from ",," add nothing, and
    // HPRM-RecordCheckedOutOn is skipped by checkoutIgnored.
    WriteSettings({"\"HPRMSync.IgnorePropsFilterFullCheckHasNoChanges\"=\"HPRM-A \tHPRM-B,,\""});
    EXPECT_TRUE(Filter().FindChangedServerProps(
        {{u"HPRM-A", u"1"}, {u"HPRM-B", u"2"}, {u"HPRM-RecordCheckedOutOn", u"3"}}, item_, true));
    // "HPRM-A B" is not on the list, so it is compared and, missing on the item, differs.
    EXPECT_FALSE(Filter().FindChangedServerProps({{u"HPRM-A B", u"1"}}, item_, true));
}

// FilterFullCheckHasNoChanges compares the properties stored at an index of _itemProperties with
// the item. ows-CheckoutUser matches without case, and an absent one is a change. An index that
// holds no stored properties throws E_FAIL.
TEST_F(ServerPropsTest, TheFullCheckComparesTheCheckoutUserWithoutCase) {
    auto& filter = Filter();
    // One empty property set at index 0; index 1 stays out of range for the failure at the end.
    filter._itemProperties.assign(1, {});
    filter.SetItemProperty(0, u"HPRM-RecordCheckedOutTo", u"Alice Archer");
    filter.SetItemProperty(0, u"HPRM-RecordCheckedOutToKIVOUri", u"4294967301");
    filter.SetItemProperty(0, u"HPRM-RecordTitle", u"Minutes");
    filter.SetItemProperty(0, u"ows-CheckoutUser", u"Alice Archer");
    item_->SetStr(u"HPRM-RecordTitle", u"Minutes");
    const struct {
        const char16_t* user;  // the item's "ows-CheckoutUser"; null: absent
        bool noChanges;
    } cases[] = {
        {u"alice ARCHER", true},
        {u"Bob Baker", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.user == nullptr ? u"(absent)" : c.user));
        item_->Remove(u"ows-CheckoutUser");
        if (c.user != nullptr) {
            item_->SetStr(u"ows-CheckoutUser", c.user);
        }
        EXPECT_EQ(filter.FilterFullCheckHasNoChanges(0, item_), c.noChanges);
    }
    // Another title still counts.
    item_->SetStr(u"ows-CheckoutUser", u"Alice Archer");
    item_->SetStr(u"HPRM-RecordTitle", u"Agenda");
    EXPECT_FALSE(filter.FilterFullCheckHasNoChanges(0, item_));

    // Index 1 has no stored properties, so the call throws a bare E_FAIL and logs the index.
    EXPECT_EQ(ThrownBareHResult([&] { filter.FilterFullCheckHasNoChanges(1, item_); }), E_FAIL);
    EXPECT_TRUE(log_.Contains("failed to find props for item at index : 1"));
}

}  // namespace
