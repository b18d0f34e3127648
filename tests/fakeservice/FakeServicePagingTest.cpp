// The server behaviours a listing meets: a maximum page size, a server that always says more,
// dates with and without a fraction, and changes of the model between two requests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KIVOHPRMSync/filter/JsonValueReaders.h"
#include "KIVOHPRMSync/filter/KIVOHPRMSyncFilterImpl.h"
#include "fakeservice/FakeServiceReplies.h"
#include "tests/support/HprmFilterTest.h"

namespace {

using fakeservice::FakeModel;

// Seeds a "Case" container holding five items. Item i is stamped April (9 - i), so item 0 gets the
// 9th and item 4 the 5th. Sorting by updated- therefore lists them in uris_ order.
class FakeServicePagingTest : public testsupport::HprmFilterTest {
protected:
    FakeServicePagingTest() {
        auto model = service_.Model();
        sample_ = fakeservice::SeedSample(*model);
        container_ =
            model
                ->AddRecord(
                    {.recordType = sample_.folderType, .title = "Case", .isContainer = true})
                .uri;
        for (int i = 0; i < 5; ++i) {
            uris_.push_back(
                model
                    ->AddRecord(
                        {.recordType = sample_.documentType,
                         .title = "Item " + std::to_string(i),
                         .container = container_,
                         .dateLastUpdated = "2024-04-0" + std::to_string(9 - i) + "T10:00:00Z"})
                    .uri);
        }
    }
    // The record search of the sample's folder from `start`, `pageSize` asked.
    Json::Value Search(int start, int pageSize) {
        Json::Value reply;
        Json::Reader reader;
        // EXPECT rather than ASSERT, so the reply is returned even when the call fails.
        EXPECT_EQ(
            KIVOHPRMSyncFilterImpl::CallServiceApi(
                CStdStr(service_.Url("Record?q=container:" + std::to_string(container_) +
                                     "&properties=DateLastUpdated&sortBy=updated-&pageSize=" +
                                     std::to_string(pageSize) + "&start=" + std::to_string(start))),
                reply, reader, informer_),
            S_OK);
        return reply;
    }
    // Collects each result's Uri in reply order; a reply without Results gives an empty list.
    static std::vector<std::int64_t> UrisOf(const Json::Value& reply) {
        std::vector<std::int64_t> uris;
        for (const Json::Value& result : reply["Results"]) {
            uris.push_back(result["Uri"].asInt64());
        }
        return uris;
    }

    fakeservice::FakeSample sample_;
    std::int64_t container_ = 0;
    std::vector<std::int64_t> uris_;
};

TEST_F(FakeServicePagingTest, AMaximumPageSizeAndAServerThatAlwaysSaysMore) {
    // The page size is capped at 2, so a request for 1000 from start 1 gets uris_[0] and uris_[1]
    // and is told there are more. Start is 1-based: start 5 gives only uris_[4], and no more.
    service_.Model()->maxPageSize = 2;
    Json::Value reply = Search(1, 1000);
    EXPECT_EQ(UrisOf(reply), (std::vector<std::int64_t>{uris_[0], uris_[1]}));
    EXPECT_TRUE(reply["HasMoreItems"].asBool());
    reply = Search(5, 1000);
    EXPECT_EQ(UrisOf(reply), std::vector<std::int64_t>{uris_[4]});
    EXPECT_FALSE(reply["HasMoreItems"].asBool());

    // Past the end, the page is empty but HasMoreItems stays true, so a listing that stops only
    // when HasMoreItems is false would not stop.
    service_.Model()->alwaysSaysMore = true;
    reply = Search(6, 1000);
    EXPECT_TRUE(UrisOf(reply).empty());
    EXPECT_TRUE(reply["HasMoreItems"].asBool());
}

TEST_F(FakeServicePagingTest, DatesComeWithOrWithoutAFraction) {
    // Whole-second dates are written with seven zero digits and a set fraction is kept, until
    // datesWithFraction is turned off.
    service_.Model()->records.at(uris_[1]).dateLastUpdated = "2024-04-08T10:00:00.1234567Z";
    Json::Value results = Search(1, 2)["Results"];
    EXPECT_EQ(results[0]["DateLastUpdated"]["DateTime"], "2024-04-09T10:00:00.0000000Z");
    EXPECT_EQ(results[1]["DateLastUpdated"]["DateTime"], "2024-04-08T10:00:00.1234567Z");
    service_.Model()->datesWithFraction = false;
    results = Search(1, 2)["Results"];
    EXPECT_EQ(results[0]["DateLastUpdated"]["DateTime"], "2024-04-09T10:00:00Z");
    EXPECT_FALSE(results[0]["DateLastUpdated"]["IsClear"].asBool());
}

TEST_F(FakeServicePagingTest, ChangesRunInTurnBeforeTheNextRequestOfTheirEndpoint) {
    // The two changes run one at a time, each before the next search, in the order given. The
    // first search sees uris_[3] touched, so it lists uris_[3] and then uris_[0]. The second runs
    // after uris_[0] is removed, so it lists uris_[3] and uris_[1]. The third has no change left.
    service_.ChangeModelBefore("SearchRecords", [&](FakeModel& model) { model.Touch(uris_[3]); });
    service_.ChangeModelBefore("SearchRecords", [&](FakeModel& model) { model.Remove(uris_[0]); });
    EXPECT_EQ(UrisOf(Search(1, 2)), (std::vector<std::int64_t>{uris_[3], uris_[0]}));
    EXPECT_EQ(UrisOf(Search(1, 2)), (std::vector<std::int64_t>{uris_[3], uris_[1]}));
    EXPECT_EQ(UrisOf(Search(1, 2)), (std::vector<std::int64_t>{uris_[3], uris_[1]}));
}

// The service is not known to escape anything in a quoted value: the fake takes it as it
// stands, a backslash as a backslash, and a double quote ends it.
TEST_F(FakeServicePagingTest, ALocationQueryTakesItsQuotedTextAsItStands) {
    // The login holds a single backslash.
    const std::int64_t domainUser =
        service_.Model()->AddLocation({.name = "Pat", .loginName = "CORP\\pat"}).uri;
    Json::Value reply;
    Json::Reader reader;
    // Reuses reply across calls, and returns its uris even when the call fails.
    const auto search = [&](const std::string& query, HRESULT expected) {
        EXPECT_EQ(
            KIVOHPRMSyncFilterImpl::CallServiceApi(
                CStdStr(service_.Url("Location?q=" + query + "&properties=LocationTypeOfLocation")),
                reply, reader, informer_),
            expected)
            << query;
        return UrisOf(reply);
    };
    // Here %22 is a double quote and %5C a backslash. The single backslash matches and the doubled
    // one, taken literally, finds nothing. A quote in the middle ends the value, and the rest
    // makes the call fail.
    EXPECT_EQ(search(R"(LocationLogsInAs:%22CORP%5Cpat%22)", S_OK),
              std::vector<std::int64_t>{domainUser});
    EXPECT_TRUE(search(R"(LocationLogsInAs:%22CORP%5C%5Cpat%22)", S_OK).empty());
    search(R"(LocationLogsInAs:%22CORP%5C%22pat%22)", E_FAIL);
}

}  // namespace
