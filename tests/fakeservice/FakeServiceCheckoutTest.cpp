/*
 * Tests the fake service's checkout and undo-checkout form actions, and its search for one record
 * by uri, through the filter's CallServiceApi. The fixture seeds the sample model and makes the
 * sample's person the current user. PostForm sends a form body to the record endpoint and returns
 * the HTTP status. Reply and Record then read back the reply text and the model's copy of the
 * sample document. The checkout test makes its calls in order, and each call relies on the state
 * the one before left.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/FakeServiceReplies.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using testsupport::HprmFilterTest;

class FakeServiceCheckoutTest : public HprmFilterTest {
protected:
    FakeServiceCheckoutTest() {
        // The seed has to run before currentUser is set, because the person's uri only exists once
        // the sample is seeded.
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        model->currentUser = sample_.person;
    }

    // Posts `form` as a form to the record endpoint; the reply's status.
    LONG PostForm(const std::string& form) {
        const CStdStr body(form);
        KIVOHPRMSyncFilterImpl::CallServiceApi(
            request_, u"POST", CStdStr(service_.Url("Record?format=json")),
            _variant_t(body.c_str()), ServiceApiContentMode::Form, informer_);
        // The HRESULT from CallServiceApi is ignored and the status is read from the request
        // instead, so refused posts still report their 400, 401 or 404.
        return request_->status();
    }
    std::string Reply() const { return std::string(_bstr_t(request_->responseText())); }
    std::string Uri() const { return std::to_string(sample_.document); }
    // Returns a copy, so a record taken earlier does not follow later posts; the test re-reads it
    // after the undo.
    fakeservice::FakeRecord Record() { return service_.Model()->records.at(sample_.document); }

    fakeservice::FakeSample sample_;
    std::unique_ptr<ILSHttpRequest> request_;
};

TEST_F(FakeServiceCheckoutTest, ACheckoutGoesToTheCurrentUserAndIsUndone) {
    EXPECT_EQ(PostForm("ServiceActions=Checkout&Uri=" + Uri()), 200);
    fakeservice::FakeRecord record = Record();
    EXPECT_TRUE(record.properties.at("RecordIsCheckedOut")["Value"].asBool());
    EXPECT_EQ(record.properties.at("RecordCheckedOutTo"),
              fakeservice::JsonReference("Location", sample_.person, "Alice Archer"));
    // The checkout advances the model's update stamp; the undo below lands one second later, at
    // :32.
    EXPECT_EQ(record.dateLastUpdated, "2024-04-02T09:15:31Z");
    EXPECT_NE(Reply().find("\"Uri\":" + Uri()), std::string::npos);

    EXPECT_EQ(PostForm("ServiceActions=Checkout&Uri=" + Uri()), 400);
    EXPECT_NE(Reply().find("already checked out"), std::string::npos);

    // The parameters may come in either order; here Uri comes before the action.
    EXPECT_EQ(PostForm("Uri=" + Uri() + "&ServiceActions=UndoCheckout"), 200);
    record = Record();
    EXPECT_FALSE(record.properties.at("RecordIsCheckedOut")["Value"].asBool());
    // Undoing removes the checked-out-to property outright rather than leaving an empty value.
    EXPECT_EQ(record.properties.count("RecordCheckedOutTo"), 0u);
    EXPECT_EQ(record.dateLastUpdated, "2024-04-02T09:15:32Z");
    EXPECT_EQ(PostForm("ServiceActions=UndoCheckout&Uri=" + Uri()), 400);
}

TEST_F(FakeServiceCheckoutTest, FormsOfAnotherShapeAreRefused) {
    // A repeated action, a missing Uri and an unknown action are each refused with 400; an unknown
    // uri gets 404.
    const struct {
        std::string form;
        LONG status;
    } cases[] = {
        {"ServiceActions=Checkout&Uri=" + Uri() + "&ServiceActions=UndoCheckout", 400},
        {"ServiceActions=Checkout", 400},
        {"ServiceActions=Shred&Uri=" + Uri(), 400},
        {"ServiceActions=Checkout&Uri=99", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        EXPECT_EQ(PostForm(c.form), c.status);
    }
    // With no current user the checkout is refused with 401, and the record never gains a
    // RecordIsCheckedOut property, so the refusal writes nothing.
    service_.Model()->currentUser = 0;
    EXPECT_EQ(PostForm("ServiceActions=Checkout&Uri=" + Uri()), 401);
    EXPECT_EQ(Record().properties.count("RecordIsCheckedOut"), 0u);
}

TEST_F(FakeServiceCheckoutTest, TheRecordSearchFindsOneRecordByItsUri) {
    // The same search in two spellings: a colon, and an equals sign percent-encoded as %3D.
    for (const std::string& query : {"uri:" + Uri(), "uri%3D" + Uri()}) {
        SCOPED_TRACE(query);
        const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
            request_, u"GET",
            CStdStr(service_.Url("Record?q=" + query + "&properties=RecordTitle&format=json")),
            _variant_t(u""), ServiceApiContentMode::Json, informer_);
        ASSERT_EQ(hr, S_OK);
        Json::Value reply;
        ASSERT_TRUE(Json::Reader().parse(Reply(), reply));
        // Exactly one result, and it must be the sample document.
        ASSERT_EQ(JsonMember(reply, "Results").size(), 1u);
        EXPECT_EQ(GetJsonInt(JsonMember(reply, "Results")[0], "Uri", 0), sample_.document);
    }
}

}  // namespace
