// The fake's schedule of events by request number, its page cap and the check-out rule, driven
// through the filter's own client.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/FakeServiceCheckoutRule.h"
#include "fakeservice/FakeServiceReplies.h"
#include "fakeservice/FakeServiceSchedule.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::FakeServiceSchedule;
using Phase = FakeServiceSchedule::Phase;

class FakeServiceScheduleTest : public testsupport::HprmFilterTest {
protected:
    // Seeds a sample into the fake's model, then sends every request of the service through the
    // schedule's hook, which numbers requests and fires the events each test adds.
    FakeServiceScheduleTest() {
        sample_ = fakeservice::SeedSample(*service_.Model());
        service_.SetRequestHook(schedule_.Hook());
    }

    // Sends `method` `pathAndQuery` below the base URL with a form body; the reply's status
    // (0 without one) and its parsed body.
    LONG Send(const char16_t* method, const std::string& pathAndQuery, Json::Value& reply,
              const std::u16string& form = u"") {
        // An empty form goes out in JSON content mode, a non-empty one as a form body.
        const HRESULT hr = KIVOHPRMSyncFilterImpl::CallServiceApi(
            request_, method, CStdStr(service_.Url(pathAndQuery)), _variant_t(form.c_str()),
            form.empty() ? ServiceApiContentMode::Json : ServiceApiContentMode::Form, informer_);
        // The body is parsed only when the call succeeded, so on failure `reply` keeps what it
        // held; a _com_error while reading the reply turns into status 0.
        try {
            Json::Reader reader;
            if (SUCCEEDED(hr)) {
                reader.parse(std::string(_bstr_t(request_->responseText())), reply);
            }
            return request_->status();
        } catch (const _com_error&) {
            return 0;
        }
    }
    LONG Get(const std::string& pathAndQuery) {
        Json::Value reply;
        return Send(u"GET", pathAndQuery, reply);
    }
    // A plain read of one record's title, which answers 200 when no event interferes.
    std::string RecordPath(std::int64_t uri) const {
        return "Record/" + std::to_string(uri) + "?properties=RecordTitle";
    }

    // URIs of the seeded folder, document and person that the tests address.
    fakeservice::FakeSample sample_;
    FakeServiceSchedule schedule_;
    std::unique_ptr<ILSHttpRequest> request_;
};

TEST_F(FakeServiceScheduleTest, EventsFireOnTheirRequestOneAtATime) {
    int ran = 0;
    // Both failures name request 2, but only one event fires per request, so the 403 waits until
    // request 3. The statuses run 200, 500, 403, 200.
    schedule_.Add({.fromRequest = 2, .failure = FakeFailure{.status = 500}});
    schedule_.Add({.fromRequest = 2, .failure = FakeFailure{.status = 403}});
    // An After-phase action runs once the endpoint has answered, so request 1 still gets 200;
    // `ran` goes to 1 and stays there.
    schedule_.Add({.fromRequest = 1,
                   .phase = Phase::After,
                   .action = [&](const FakeServiceRequest&, FakeModel&) { ++ran; }});
    EXPECT_EQ(Get(RecordPath(sample_.document)), 200);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(Get(RecordPath(sample_.document)), 500);
    EXPECT_EQ(Get(RecordPath(sample_.document)), 403);
    EXPECT_EQ(Get(RecordPath(sample_.document)), 200);
    EXPECT_EQ(ran, 1);
    // Count is the number of requests seen (the four Gets) and Pending the events not yet fired;
    // Restart sets the request count back to 0.
    EXPECT_EQ(schedule_.Count(), 4);
    EXPECT_EQ(schedule_.Pending(), 0u);
    schedule_.Restart();
    EXPECT_EQ(schedule_.Count(), 0);
}

TEST_F(FakeServiceScheduleTest, AnEventWaitsForARequestItMatches) {
    std::string seen;
    // Without fromRequest the event waits for the first request its `matches` accepts. The record
    // read has no start parameter and is passed over; the later search with start=1 fires it.
    schedule_.Add({.matches = [](const FakeServiceRequest& request,
                                 const FakeModel&) { return request.HasQuery("start"); },
                   .action = [&](const FakeServiceRequest& request,
                                 FakeModel&) { seen = request.Query("start"); }});
    EXPECT_EQ(Get(RecordPath(sample_.document)), 200);
    EXPECT_EQ(seen, "");
    EXPECT_EQ(Get("Record?q=container:" + std::to_string(sample_.folder) + "&start=1"), 200);
    EXPECT_EQ(seen, "1");
}

// A failure after the endpoint: the service acted, its answer is lost. Before it: nothing done.
TEST_F(FakeServiceScheduleTest, AFailureAfterTheEndpointKeepsWhatItDid) {
    Json::Value reply;
    const std::string remove = "Record/" + std::to_string(sample_.document) + "/Delete";
    // With no phase given, the failure replaces the reply before the endpoint runs, so the delete
    // never happens and the record stays.
    schedule_.Add({.failure = FakeFailure{.status = 504}});
    EXPECT_EQ(Send(u"POST", remove, reply, u"DeleteRecordDeleteContents=true"), 504);
    EXPECT_TRUE(service_.Model()->records.contains(sample_.document));
    // Request 2 is the second delete. In the After phase the endpoint removes the record, then the
    // client gets 504 in place of the real answer.
    schedule_.Add({.fromRequest = 2, .phase = Phase::After, .failure = FakeFailure{.status = 504}});
    EXPECT_EQ(Send(u"POST", remove, reply, u"DeleteRecordDeleteContents=true"), 504);
    EXPECT_FALSE(service_.Model()->records.contains(sample_.document));
}

// Which events fired, on what, and which did not, by their labels; a repeating event watches
// every reply it matches, after the one event of its phase, without keeping that from firing.
TEST_F(FakeServiceScheduleTest, ItKeepsWhatFiredAndLetsARepeatingEventWatchEveryReply) {
    std::vector<int> statuses;
    // A repeating After-phase edit sees each reply's status, the 401 of request 2 included, and
    // stays pending with an empty label.
    schedule_.Add(
        {.phase = Phase::After,
         .edit = [&](const FakeServiceRequest&, FakeModel&,
                     fakeservice::ScriptedHttpReply& reply) { statuses.push_back(reply.status); },
         .repeats = true});
    schedule_.Add({.fromRequest = 2, .failure = FakeFailure{.status = 401}, .label = "refused"});
    // Request 9 is never reached by three Gets, so "late" stays pending, listed after the
    // repeating event's empty label.
    schedule_.Add({.fromRequest = 9, .failure = FakeFailure{.status = 500}, .label = "late"});
    for (int i = 0; i < 3; ++i) {
        Get(RecordPath(sample_.document));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 401, 200}));
    // The repeating event's three runs leave no entry here; only "refused" is listed, with its
    // request number, method and the endpoint a record GET maps to.
    const std::vector<FakeServiceSchedule::Fired> fired = schedule_.FiredEvents();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].label, "refused");
    EXPECT_EQ(fired[0].request, 2);
    EXPECT_EQ(fired[0].method, "GET");
    EXPECT_EQ(fired[0].endpoint, "ReadObject");
    EXPECT_EQ(schedule_.PendingLabels(), (std::vector<std::string>{"", "late"}));
}

// An edit after the endpoint changes the reply the client gets.
TEST_F(FakeServiceScheduleTest, AnEditChangesTheReply) {
    // The edit swaps the body after the endpoint has answered, so the client parses an empty
    // Results array though the record exists; the status stays 200.
    schedule_.Add(
        {.phase = Phase::After,
         .edit = [](const FakeServiceRequest&, FakeModel&, fakeservice::ScriptedHttpReply& reply) {
             reply.body = R"({"Results":[],"TotalResults":0})";
         }});
    Json::Value reply;
    ASSERT_EQ(Send(u"GET", RecordPath(sample_.document), reply), 200);
    EXPECT_EQ(JsonMember(reply, "Results").size(), 0u);
}

// A server whose pages hold at most 1 record, whatever the client asks; the request is recorded
// as sent.
TEST_F(FakeServiceScheduleTest, APageCapShortensPagesThatSayMoreRemain) {
    service_.Model()->AddRecord({.title = "Second", .container = sample_.folder});
    // With the cap at 1 the reply carries one result and HasMoreItems true, though 1000 were asked
    // for and two records match. The recorded request still shows pageSize=1000.
    schedule_.SetPageCap(1);
    Json::Value reply;
    const std::string search =
        "Record?q=container:" + std::to_string(sample_.folder) + "&pageSize=1000&start=1";
    ASSERT_EQ(Send(u"GET", search, reply), 200);
    EXPECT_EQ(JsonMember(reply, "Results").size(), 1u);
    EXPECT_TRUE(reply["HasMoreItems"].asBool());
    EXPECT_EQ(service_.Requests().back().Query("pageSize"), "1000");
    // nullopt removes the cap, so both records come back in one reply.
    schedule_.SetPageCap(std::nullopt);
    ASSERT_EQ(Send(u"GET", search, reply), 200);
    EXPECT_EQ(JsonMember(reply, "Results").size(), 2u);
}

TEST_F(FakeServiceScheduleTest, ARecordCheckedOutToAnotherUserRefusesADelete) {
    // Replaces the schedule's hook with one that runs only the check-out rule before each request.
    service_.SetRequestHook({.before = [](FakeServiceRequest& request, FakeModel& model) {
        return fakeservice::RefuseChangeOfCheckedOutRecord(request, model);
    }});
    const std::int64_t other = service_.Model()->AddLocation({.name = "Olli Other"}).uri;
    // Marks the document as checked out to `user`, with the seeded person as the current user; the
    // outcome depends on whether the two are the same.
    const auto checkOut = [&](std::int64_t user) {
        auto model = service_.Model();
        FakeModel& m = *model;
        m.currentUser = sample_.person;
        m.records.at(sample_.document).properties["RecordIsCheckedOut"] =
            fakeservice::JsonPropertyValue(true);
        m.records.at(sample_.document).properties["RecordCheckedOutTo"] =
            fakeservice::JsonReference("Location", user, "someone");
    };
    Json::Value reply;
    const std::string remove = "Record/" + std::to_string(sample_.document) + "/Delete";
    checkOut(other);
    // Checked out to another location, the delete is refused with 500 before the endpoint runs, so
    // the record remains.
    EXPECT_EQ(Send(u"POST", remove, reply, u"DeleteRecordDeleteContents=true"), 500);
    EXPECT_TRUE(service_.Model()->records.contains(sample_.document));
    checkOut(sample_.person);
    EXPECT_EQ(Send(u"POST", remove, reply, u"DeleteRecordDeleteContents=true"), 200);
    EXPECT_FALSE(service_.Model()->records.contains(sample_.document));
}

}  // namespace
