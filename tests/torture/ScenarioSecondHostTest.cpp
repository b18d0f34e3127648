// What the second machine's pass did on the server, told from the fake's model before and after
// it: the ledger learns it as the user's changes there, and what it may not do breaks an
// invariant.

#include "torture/ScenarioSecondHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/TempDirectory.h"

namespace {

using fakeservice::FakeModel;
using torture::PassReport;
using torture::ScenarioLedger;
using torture::Violation;

constexpr std::int64_t kContainer = 10;
constexpr std::int64_t kRecord = 20;

FakeModel Model() {
    FakeModel model;
    model.AddClassification({.uri = 1, .name = "Top"});
    model.AddRecord({.uri = kContainer, .title = "C", .classification = 1, .isContainer = true});
    model.AddRecord({.uri = kRecord, .title = "Plan", .container = kContainer, .document = "plan"});
    return model;
}

TEST(ScenarioSecondHost, ItsPassIsJudgedByWhatItDidOnTheServer) {
    const struct {
        const char* what;
        std::function<void(FakeModel&, PassReport&)> pass;
        std::vector<int> failed;
        bool revised;  // the ledger takes a revision of the user's from elsewhere
    } cases[] = {
        {"nothing", [](FakeModel&, PassReport&) {}, {}, false},
        {"a revision of its edit",
         [](FakeModel& model, PassReport&) { model.records.at(kRecord).document = "edited"; },
         {},
         true},
        {"a record deleted whose copy there was not deleted",
         [](FakeModel& model, PassReport&) { model.Remove(kRecord); },
         {4},
         false},
        {"a crash", [](FakeModel&, PassReport& report) { report.signal = 11; }, {0}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const testsupport::TempDirectory destination;
        torture::ScenarioSecondHost second(destination.Path(), torture::KindSet());
        FakeModel model = Model();
        ScenarioLedger ledger;
        PassReport report;
        report.exitCode = 0;
        second.BeforePass(model);
        test.pass(model, report);
        std::vector<int> failed;
        for (const Violation& violation : second.AfterPass(1, model, report, ledger)) {
            failed.push_back(torture::NumberOf(violation.invariant));
        }
        EXPECT_EQ(failed, test.failed);
        EXPECT_EQ(ledger.othersRevisions.contains(kRecord), test.revised);
        EXPECT_EQ(ledger.editedOnServer.contains(kRecord), test.revised);
    }
}

}  // namespace
