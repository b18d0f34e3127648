// What a pass's report tells the scenario: the files it holds back until the user keeps either
// them or the record their upload made, whatever their names hold.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "synchost/ReportLines.h"
#include "torture/HostPass.h"

namespace {

namespace report = synchost::report;

TEST(HostPass, AFileHeldBackForTheUsersChoiceIsToldByItsPath) {
    const std::string heldBack(report::kHeldBack);
    const struct {
        const char* what;
        std::string line;
        std::set<std::string> toChoose;
    } cases[] = {
        {"its record holds other bytes",
         heldBack +
             "A/c:d x: y.txt: " + report::FoundHoldsOtherBytes("\"B: part 2\" on the server"),
         {"A/c:d x: y.txt"}},
        {"its record revised, its first revision unread",
         heldBack + "A/x.txt: " + report::FoundRevisedNotRead("\"B\" on the server"),
         {}},
        {"several records may be its", heldBack + "A/x.txt: " + report::kRecordsUnsure, {}},
    };
    for (const auto& one : cases) {
        torture::PassReport pass;
        torture::ReadReport(one.line + "\n", pass);
        EXPECT_EQ(pass.toChoose, one.toChoose) << one.what;
        EXPECT_EQ(pass.waiting.size(), 1u) << one.what;
    }
}

}  // namespace
