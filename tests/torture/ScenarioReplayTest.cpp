// A seed gives the same scenario every time: the repository, the steps, the faults and kill
// moments, and so what the program did in each pass.

#include <gtest/gtest.h>

#include "torture/Scenario.h"

namespace {

TEST(ScenarioReplay, ASeedGivesTheSameScenarioTwice) {
    torture::ScenarioOptions options;
    options.seed = 7;
    options.program = LS_HOST_PROGRAM;
    options.steps = 4;
    const torture::ScenarioOutcome first = torture::RunScenario(options);
    const torture::ScenarioOutcome second = torture::RunScenario(options);
    EXPECT_EQ(first.story, second.story);
    EXPECT_GE(first.passes, 2);
}

}  // namespace
