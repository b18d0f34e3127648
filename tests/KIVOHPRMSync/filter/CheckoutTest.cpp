/*
 * Tests the filter's calls for checking a record out, cancelling a check-out and reading the
 * checked-out state, all against a fake records service. The fixture seeds a sample, makes its
 * person the current user, and stores the sample document's uri on a property map item under
 * Quellix.FromServerFileId. Each test drives the filter's raw calls on that item and then checks
 * the fake's recorded requests, the item's recorded property calls and the log. kLockCases lets
 * one loop run every check for both check-out and cancel, through a member pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "platform/text/CodePage.h"
#include "tests/support/HprmFilterTest.h"
#include "tests/support/TestPropertyMap.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testsupport::TestHprmFilter;
using testsupport::TestPropertyMap;

// The Accept header expected on the form-encoded check-out and cancel posts.
constexpr const char* kFormAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";

// raw_Checkout or raw_CancelCheckout.
using LockCall = HRESULT (TestHprmFilter::*)(ILSPropertyMap*);

// One row per lock call. name labels the trace, and action is the ServiceActions value expected in
// the form body. missingLine is the log text for an item whose uri text is empty, and failureLine
// is the log prefix put before the uri when the service refuses.
struct LockCase {
    const char* name;
    LockCall call;
    const char* action;
    const char* missingLine;
    const char* failureLine;
};

// Check-out runs before cancel, and the first test relies on that order to see the flag go to 0xFF
// and back to 0. The cancel row's missing line has two spaces before "checkout" and is matched as
// written.
const LockCase kLockCases[] = {
    {"check-out", &TestHprmFilter::raw_Checkout, "Checkout",
     "unable to locate QuellixFromServerFileId property for document to checkout",
     "Failed to checkout record: "},
    {"cancel", &TestHprmFilter::raw_CancelCheckout, "UndoCheckout",
     "unable to locate QuellixFromServerFileId property for document to cancel  checkout",
     "Failed to undo checkout for record: "},
};

class CheckoutTest : public testsupport::HprmFilterTest {
protected:
    CheckoutTest() {
        // The model handle is held only while seeding and setting the current user, before any
        // filter call.
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        model->currentUser = sample_.person;
        // The uri is stored as decimal text, so a document uri of 42 becomes u"42".
        item_->SetStr(u"Quellix.FromServerFileId", Text(sample_.document));
    }
    // Drops the reference that TestPropertyMap::Create gave item_ at its declaration.
    ~CheckoutTest() override { item_->Release(); }

    static std::u16string Text(std::int64_t uri) {
        // The filter reads the item's id as UTF-16 text. Example: 42 gives u"42".
        return platform::Utf8ToUtf16(std::to_string(uri));
    }
    // Narrow text of the same uri, for matching request bodies and log lines.
    std::string Uri() const { return std::to_string(sample_.document); }
    // raw_IsCheckedOut of the item, from a byte preset to 0x55.
    std::pair<HRESULT, boolean> IsCheckedOut() {
        // 0x55 is neither 0 nor 0xFF, so a returned 0x55 shows the filter never wrote the flag.
        boolean flag = 0x55;
        const HRESULT hr = Filter().raw_IsCheckedOut(item_, &flag);
        return {hr, flag};
    }

    fakeservice::FakeSample sample_;
    TestPropertyMap* item_ = TestPropertyMap::Create();
};

TEST_F(CheckoutTest, CheckOutAndCancelPostTheServiceActionAsAForm) {
    // Before any lock call the seeded document reads as not checked out.
    EXPECT_EQ(IsCheckedOut(), std::make_pair(S_OK, boolean{0}));
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.name);
        // Both recordings are cleared so each lock case sees only its own request and property
        // calls.
        service_.ClearRequests();
        item_->ClearCalls();
        // Calls raw_Checkout or raw_CancelCheckout through the row's member pointer.
        EXPECT_EQ((Filter().*c.call)(item_), S_OK);

        const std::vector<FakeServiceRequest> requests = service_.Requests();
        // Exactly one request, so the filter does not read the record before posting the action.
        ASSERT_EQ(requests.size(), 1u);
        const FakeServiceRequest& sent = requests[0];
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, "/HPRMServiceAPI/Record?format=json");
        EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(sent.Header("Accept"), kFormAccept);
        // Example for check-out of uri 42: "ServiceActions=Checkout&Uri=42".
        EXPECT_EQ(sent.body, std::string("ServiceActions=") + c.action + "&Uri=" + Uri());
        // The item is only read: its check-out user follows at the next listing or refresh.
        EXPECT_EQ(item_->Calls(), std::vector<std::string>{"get_ItemStr Quellix.FromServerFileId"});
        // A check-out leaves the fake's record checked out (0xFF), and the cancel that follows
        // clears it (0).
        EXPECT_EQ(IsCheckedOut().second, c.call == &TestHprmFilter::raw_Checkout ? 0xFF : 0);
    }
    // Check-in is not supported and answers E_NOTIMPL.
    EXPECT_EQ(Filter().raw_Checkin(item_), E_NOTIMPL);
}

TEST_F(CheckoutTest, ARefusalAnswersTheFailureAndLogsTheReply) {
    for (const LockCase& c : kLockCases) {
        SCOPED_TRACE(c.name);
        // A 409 with a plain-text body stands for the service refusing the lock.
        service_.Fail("PostRecord", FakeFailure{.status = 409,
                                                .body = "The record is locked",
                                                .contentType = "text/plain"});
        EXPECT_EQ((Filter().*c.call)(item_), E_FAIL);
        // The log line joins the row's prefix, the uri and the refusal body. Example: "Failed to
        // checkout record: 42 Response:The record is locked".
        EXPECT_TRUE(log_.Contains(c.failureLine + Uri() + " Response:The record is locked"));
    }
    // The server's own refusal: cancelling a check-out that is not there.
    EXPECT_EQ(Filter().raw_CancelCheckout(item_), E_FAIL);
    EXPECT_TRUE(log_.Contains("The record is not checked out"));
    // None of the refused or failed calls left the record checked out.
    EXPECT_EQ(IsCheckedOut().second, 0);
}

TEST_F(CheckoutTest, TheReplyOfAFailedRequestIsHandedBack) {
    // A 500 whose body must come back in the caller's reply string.
    service_.Fail("PostRecord", FakeFailure{.status = 500, .body = "busy"});
    CStdStr reply;
    // The static helper takes the uri text, the service URL, the informer and an out reply, and
    // answers E_FAIL on a failed post.
    EXPECT_EQ(TestHprmFilter::CheckoutRecord(CStdStr(Text(sample_.document)), Filter()._serviceUrl,
                                             informer_, reply),
              E_FAIL);
    EXPECT_EQ(reply, u"busy");
    // The reply is preset so the next check shows the helper overwrites it with the service's own
    // refusal text.
    reply = u"kept";
    EXPECT_EQ(TestHprmFilter::UndoCheckoutRecord(CStdStr(Text(sample_.document)),
                                                 Filter()._serviceUrl, informer_, reply),
              E_FAIL);  // not checked out
    EXPECT_NE(reply.find(u"not checked out"), CStdStr::npos);
}

TEST_F(CheckoutTest, AnItemWithoutAUsableRecordUriSendsNothing) {
    // Each row gives the item's id text and the answer that every lock call and the state read
    // must give.
    const struct {
        const char* name;
        const char16_t* id;  // null: absent
        HRESULT expected;
    } ids[] = {
        {"empty", u"", E_FAIL},
        {"absent", nullptr, MAPI_E_NOT_FOUND},
        // Would add fields to the form.
        {"more fields", u"5&ServiceActions=UndoCheckout", E_INVALIDARG},
        {"negative", u"-5", E_INVALIDARG},
    };
    for (const auto& id : ids) {
        SCOPED_TRACE(id.name);
        // A null id removes the property, so the call finds no id at all, which differs from an
        // empty one.
        if (id.id == nullptr) {
            item_->Remove(u"Quellix.FromServerFileId");
        } else {
            item_->SetStr(u"Quellix.FromServerFileId", id.id);
        }
        for (const LockCase& c : kLockCases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ((Filter().*c.call)(item_), id.expected);
            // Only the empty id logs the row's "unable to locate" line. Absent and invalid ids
            // answer without it.
            if (id.expected == E_FAIL) {
                EXPECT_TRUE(log_.Contains(c.missingLine));
            }
        }
        // The state read gives the same answer as the lock calls and leaves the preset flag
        // unwritten.
        EXPECT_EQ(IsCheckedOut(), std::make_pair(id.expected, boolean{0x55}));
    }
    // Text logged by the state read for the empty id.
    EXPECT_TRUE(log_.Contains("to check if can checkout"));
    // The rejected text is quoted whole in the log.
    EXPECT_TRUE(log_.Contains("Invalid uri text: \"5&ServiceActions=UndoCheckout\""));
    // No case sent anything, not even a read for the state.
    EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(CheckoutTest, TheCheckedOutStateIsReadFromTheRecord) {
    {
        auto model = service_.Model();
        // The braces end the model handle before any filter call reaches the fake.
        model->records.at(sample_.document).properties["RecordIsCheckedOut"] =
            fakeservice::JsonPropertyValue(true);
    }
    // A true RecordIsCheckedOut reads as 0xFF through the raw call.
    EXPECT_EQ(IsCheckedOut(), std::make_pair(S_OK, boolean{0xFF}));
    // Preset to false so the check below shows the call wrote VARIANT_TRUE.
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(Filter().get_IsCheckedOut(item_, &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    const std::vector<FakeServiceRequest> requests = service_.Requests();
    // Two requests, one for each state call, so every call reads the record again.
    ASSERT_EQ(requests.size(), 2u);
    // The read names only the RecordIsCheckedOut property, and it asks for JSON, unlike the form
    // posts.
    EXPECT_EQ(requests[0].target,
              "/HPRMServiceAPI/Record/" + Uri() + "?properties=RecordIsCheckedOut&format=json");
    EXPECT_EQ(requests[0].Header("Accept"), "application/json");
}

TEST_F(CheckoutTest, AnUnexpectedOrFailedReadKeepsTheFlag) {
    // Status 200 rows are scripted replies with odd shapes. Zero results, two results or no
    // Results key each answer E_INVALIDARG, and a refused read answers E_FAIL.
    const struct {
        const char* name;
        FakeFailure failure;
        HRESULT expected;
    } cases[] = {
        {"none", {.status = 200, .body = R"({"Results":[]})"}, E_INVALIDARG},
        {"two", {.status = 200, .body = R"({"Results":[{"Uri":1},{"Uri":2}]})"}, E_INVALIDARG},
        {"no results", {.status = 200, .body = R"({"HasMoreItems":false})"}, E_INVALIDARG},
        {"refused", {.status = 404, .body = "gone"}, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row replaces the scripted reply of the record read before the call.
        service_.Fail("ReadObject", c.failure);
        // No failing case writes the flag, so the preset 0x55 comes back.
        EXPECT_EQ(IsCheckedOut(), std::make_pair(c.expected, boolean{0x55}));
    }
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(Filter().raw_IsCheckedOut(item_, nullptr), E_POINTER);
}

TEST_F(CheckoutTest, TheCheckoutUserDiffersExactly) {
    const struct {
        // The listed value is the current listing's ows-CheckoutUser, and the local value is the
        // item's property. Null means the property is absent on that side.
        const char16_t* listed;  // null: not listed
        const char16_t* local;   // null: absent on the item
        bool differs;
    } cases[] = {
        {u"Alice Archer", u"Alice Archer", false},
        {u"Alice Archer", u"alice archer", true},
        {u"Alice Archer", nullptr, true},
        {nullptr, u"Alice Archer", true},
        {u"", nullptr, false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.listed == nullptr ? u"(none)" : c.listed));
        // Resets the listing to one empty row, so row 0 carries a user only when the case sets
        // one.
        Filter()._itemProperties.assign(1, {});
        if (c.listed != nullptr) {
            Filter().SetItemProperty(0, u"ows-CheckoutUser", c.listed);
        }
        // Removed first so the previous case's local value does not carry over.
        item_->Remove(u"ows-CheckoutUser");
        if (c.local != nullptr) {
            item_->SetStr(u"ows-CheckoutUser", c.local);
        }
        EXPECT_EQ(Filter().CheckoutUserDiffers(0, item_), c.differs);
    }
}

}  // namespace
