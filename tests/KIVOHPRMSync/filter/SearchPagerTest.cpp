// The paging rule's ends that a fake server reaches only slowly: a search that never ends and a
// start past the 32-bit range of "start". Driven by a stub fetch, without a server.

#include "KIVOHPRMSync/filter/SearchPager.h"

#include <gtest/gtest.h>

#include <limits>

#include "CorvaneCommon/LSDiag.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ThrownBareHResult.h"

namespace {

class SearchPagerTest : public testing::Test {
protected:
    SearchPagerTest() { LSDiag::ErrorLoggingEnabled = true; }

    testsupport::LogCapture log_;
};

// A server that sends one result per page and always says more: the search ends after
// kMaxPages pages, each starting after the result before.
TEST_F(SearchPagerTest, ASearchWithoutEndStopsAfterTheMostPages) {
    LONGLONG fetches = 0;
    LONG lastStart = 0;
    const HRESULT hr = ThrownBareHResult([&] {
        SearchPager::ForEachPage(
            "Stub search",
            [&](LONG start, Json::Value& reply) {
                // Past the limit: the search did not end where it should.
                if (++fetches > SearchPager::kMaxPages) {
                    throw E_UNEXPECTED;
                }
                lastStart = start;
                reply["Results"].append(Json::Value(Json::objectValue));
                reply["HasMoreItems"] = true;
            },
            [](const Json::Value&) { return true; });
    });
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(fetches, SearchPager::kMaxPages);
    EXPECT_EQ(lastStart, SearchPager::kMaxPages);
    EXPECT_TRUE(log_.Contains("Stub search: no end after 10000 pages"));
}

// "start" is a 32-bit value: a page past its range is not asked for.
TEST_F(SearchPagerTest, AStartPastThe32BitRangeFails) {
    SearchPager pager("Stub search");
    constexpr LONGLONG kLast = std::numeric_limits<LONG>::max();
    EXPECT_EQ(pager.PageAt(kLast), kLast);
    EXPECT_EQ(ThrownBareHResult([&] { pager.PageAt(kLast + 1); }), E_FAIL);
    EXPECT_TRUE(
        log_.Contains("Stub search: the start 2147483648 of the next page is out of range"));
}

}  // namespace
