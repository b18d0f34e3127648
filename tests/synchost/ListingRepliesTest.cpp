// Listing replies that a run must not take as they look: a "Results" that is no list of
// records, and a record whose text cannot be converted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

using namespace std::string_literals;
using fakeservice::FakeFailure;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;

using ListingReplies = EndToEndSync;

TEST_F(ListingReplies, AResultsThatIsNoListOfRecordsFailsItsFolderAndRemovesNothing) {
    ASSERT_EQ(Sync().exitCode, 0);
    const testsupport::Tree synced = LocalTree();
    for (const char* results : {R"({"Uri": 1})", R"("none")", R"([{"Uri": 1}, 2])"}) {
        SCOPED_TRACE(results);
        for (const char* endpoint : {"SearchRecords", "StreamSearch"}) {
            service_.Fail(endpoint, FakeFailure{.status = 200,
                                                .body = "{\"Results\": "s + results +
                                                        ", \"HasMoreItems\": false}",
                                                .contentType = "application/json",
                                                .times = 0});
        }
        const ChildResult pass = Sync();
        service_.ClearFailures();
        EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
        // The first folder that lists records fails; what it holds is not driven then.
        EXPECT_THAT(pass.out, HasSubstr("FAILED listing of folder Demo: "));
        EXPECT_THAT(pass.out, Not(HasSubstr("folder "s + kProject + " (round")));
        EXPECT_EQ(LocalTree(), synced);
    }
}

TEST_F(ListingReplies, ARecordWhoseTextCannotBeConvertedIsSkippedNotItsFolder) {
    fakeservice::FakeDemo demo = demo_;
    std::vector<std::int64_t> odd;
    {
        // A service may send a title with a lone surrogate, high or low.
        auto model = service_.Model();
        for (const char* title : {"High#", "Low#"}) {
            odd.push_back(
                fakeservice::AddDemoDocument(*model, demo, demo.projectA, title, "txt", "odd"));
        }
        model->replyEdits = {{"High#", "High\\ud800"}, {"Low#", "Low\\udfff"}};
    }
    const ChildResult pass = Sync();
    // The rest of the folder is synced; the records passed over are told of, as a failure.
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_EQ(LocalTree(), SeedTree());
    EXPECT_THAT(pass.out, HasSubstr("FAILED listing of folder (records passed over) "s + kProject +
                                    ": 0x80004005 Not listed as their text cannot be converted: "));
    for (const std::int64_t uri : odd) {
        EXPECT_THAT(pass.out, HasSubstr("Record " + std::to_string(uri)));
        EXPECT_THAT(ErrorLog(), HasSubstr("Record " + std::to_string(uri) +
                                          " skipped: it holds text that cannot be converted"));
    }
}

}  // namespace
