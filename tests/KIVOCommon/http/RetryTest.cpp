/*
 * Checks CLSBaseWS::RetryWhenServerUnavailable, which reruns an operation while it throws
 * LSHttpError with 503 or 429. Between tries it waits on the fake clock, bracketed by BeginDelay
 * and EndDelay on the shutdown informer, and it writes a light-sync end time to user settings.
 * ScriptedOperation supplies the failures in order, and Run captures either the result or the
 * escaping status and message. The tests then read the clock's sleeps, the informer's recorded
 * calls and the log. Default waits double from 30 s up to 120 s, and a Retry-After value replaces
 * one wait without advancing that doubling.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSetting.h"
#include "KIVOCommon/http/CLSBaseWS.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/TestShutdownInformer.h"

namespace {

using testsupport::TestShutdownInformer;

constexpr char16_t kEndTime[] = u"SharepointSync.HealthScoreLightSyncEndTime";

// An operation that fails with the scripted statuses (and Retry-After values) in turn, then
// answers "etag".
struct ScriptedOperation {
    // Pairs of status and Retry-After seconds, thrown in order on the first failures.size() calls.
    std::vector<std::pair<LONG, LONG>> failures;
    int calls = 0;

    CStdStr operator()() {
        // The index is taken before the increment, so messages count from 0, and the fifth failure
        // reads "attempt 4".
        const int call = calls++;
        if (call < static_cast<int>(failures.size())) {
            throw LSHttpError(failures[call].first, FormatString(u"attempt %d", call), u"",
                              failures[call].second);
        }
        return u"etag";
    }
};

class RetryTest : public ::testing::Test {
protected:
    RetryTest() { LSDiag::ErrorLoggingEnabled = true; }
    // informer_ is created per fixture by TestShutdownInformer::Create and released here.
    ~RetryTest() override { informer_->Release(); }

    // Runs the retry over `operation`; the status of an LSHttpError that escapes, or 0.
    LONG Run(ScriptedOperation& operation, ILSShutdownInformer* informer,
             BusyRetry retry = BusyRetry::AfterEvery) {
        try {
            // std::ref makes the retry call this very object, so operation.calls is still correct
            // in the test afterwards.
            result_ = CLSBaseWS::RetryWhenServerUnavailable(informer, std::ref(operation), retry);
            return 0;
        } catch (const LSHttpError& error) {
            escaped_ = error.message;
            return error.status;
        }
    }
    // Seconds slept in total.
    DWORD SleptSeconds() const {
        const auto sleeps = clock_.Sleeps();
        // Integer division drops any sub-second remainder.
        return std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0}) / 1000;
    }
    CStdStr LightSyncEnd() { return LSSetting::GetInstance().GetUserString(kEndTime, u""); }

    testsupport::TempRegistry registry_;
    testsupport::FakeClock clock_;
    testsupport::LogCapture log_;
    TestShutdownInformer* informer_ = TestShutdownInformer::Create();
    CStdStr result_;
    CStdStr escaped_;
};

TEST_F(RetryTest, ABusyServerIsTriedFiveTimesWithGrowingWaits) {
    // Five 503s exhaust the five tries, so "etag" is never returned. The waits of 30, 60 and 120 s
    // come from doubling, and the fourth stays at the 120 s cap.
    ScriptedOperation operation{{{503, 0}, {503, 0}, {503, 0}, {503, 0}, {503, 0}}};
    EXPECT_EQ(Run(operation, informer_), 503);
    EXPECT_EQ(operation.calls, 5);
    EXPECT_EQ(escaped_, u"attempt 4");  // the fifth error itself reaches the caller
    EXPECT_EQ(SleptSeconds(), 30u + 60 + 120 + 120);
    const std::vector<std::string> expected = {
        "BeginDelay 30000",  "EndDelay", "BeginDelay 60000",  "EndDelay",
        "BeginDelay 120000", "EndDelay", "BeginDelay 120000", "EndDelay"};
    std::vector<std::string> delays;
    for (const auto& call : informer_->Calls()) {
        // rfind with position 0 is a prefix test, so only the delay calls are kept out of
        // everything the informer recorded.
        if (call.rfind("BeginDelay", 0) == 0 || call == "EndDelay") {
            delays.push_back(call);
        }
    }
    EXPECT_EQ(delays, expected);
    for (const char* line :
         {"Server unavailable - 0 delaying 30", "Server unavailable - 3 delaying 120",
          "Server unavailable - exceeded retries"}) {
        EXPECT_TRUE(log_.Contains(line)) << line;
    }
    // The last entry: the fake clock's start 13:00:00, 330 s of waits, then two minutes.
    EXPECT_EQ(LightSyncEnd(), CStdStr(u"2024-04-10T13:07:30Z"));
}

// A Retry-After value is used for that wait only; the next default wait is still 30 s. A value of
// 100000 is capped at 600 s.
TEST_F(RetryTest, RetryAfterIsUsedBoundedAndLeavesTheDefaultDelay) {
    const struct {
        std::vector<std::pair<LONG, LONG>> failures;
        DWORD seconds;
    } cases[] = {
        {{{503, 10}, {429, 0}}, 10 + 30},
        {{{503, 100000}}, 600},            // a huge value waits at most ten minutes
        {{{503, -5}, {503, 0}}, 30 + 60},  // a negative value counts as absent
    };
    for (const auto& c : cases) {
        // Each row sums the sleeps on its own clock, so waits from earlier rows are not counted.
        testsupport::FakeClock clock;
        ScriptedOperation operation{c.failures};
        EXPECT_EQ(Run(operation, nullptr), 0);
        EXPECT_EQ(result_, u"etag");
        const auto sleeps = clock.Sleeps();
        EXPECT_EQ(std::accumulate(sleeps.begin(), sleeps.end(), DWORD{0}) / 1000, c.seconds);
    }
}

// The test switch shortens the first wait without Retry-After; the doubling goes on from it.
TEST_F(RetryTest, TheTestSwitchSetsTheFirstDefaultDelay) {
    testsupport::TempRegistry::WriteFile(
        registry_.UserFile(),
        testsupport::UserSettings({"\"Mock.BusyServerDelaySeconds\"=dword:00000001"}));
    // With a first wait of 1 s, three failures wait 1, 2 and 4 s.
    ScriptedOperation operation{{{503, 0}, {429, 0}, {503, 0}}};
    EXPECT_EQ(Run(operation, nullptr), 0);
    EXPECT_EQ(SleptSeconds(), 1u + 2 + 4);
}

// Statuses other than 503 and 429 escape after one call, with no wait and no end time. A thrown
// HRESULT, which is not an LSHttpError, also passes straight through.
TEST_F(RetryTest, OtherFailuresPassUntouched) {
    for (LONG status : {500, 404, 502}) {
        ScriptedOperation operation{{{status, 0}}};
        EXPECT_EQ(Run(operation, informer_), status);
        EXPECT_EQ(operation.calls, 1);
    }
    EXPECT_THROW(CLSBaseWS::RetryWhenServerUnavailable(informer_, []() -> int { throw E_FAIL; }),
                 HRESULT);
    EXPECT_EQ(SleptSeconds(), 0u);
    EXPECT_EQ(LightSyncEnd(), u"");
}

// A request that makes a record is not sent again after a 503, which may come after the service
// acted; a 429 comes before anything is done, and is tried again.
TEST_F(RetryTest, ARequestThatMakesARecordIsNotSentAgainAfterA503) {
    // Under Not503 a 503 escapes at once, even with Retry-After, while a 429 is retried. The row
    // with 429 then 503 therefore stops at the second call.
    const struct {
        BusyRetry retry;
        std::vector<std::pair<LONG, LONG>> failures;
        LONG escaped;
        int calls;
    } cases[] = {
        {BusyRetry::Not503, {{503, 0}}, 503, 1},
        {BusyRetry::Not503, {{503, 5}}, 503, 1},  // with Retry-After too
        {BusyRetry::Not503, {{429, 0}, {429, 0}}, 0, 3},
        {BusyRetry::Not503, {{429, 0}, {503, 0}}, 503, 2},
        {BusyRetry::AfterEvery, {{503, 0}, {429, 0}}, 0, 3},
    };
    for (const auto& c : cases) {
        ScriptedOperation operation{c.failures};
        // The expected call count is printed so a failing row can be found.
        EXPECT_EQ(Run(operation, nullptr, c.retry), c.escaped) << c.calls;
        EXPECT_EQ(operation.calls, c.calls);
    }
    // A 503 still slows the next syncs down.
    EXPECT_NE(LightSyncEnd(), u"");
}

// An informer on a timer makes the retry log the planned delay and then throw an HRESULT without
// sleeping. EndDelay is still the last informer call, and the end time is still written.
TEST_F(RetryTest, AnInformerOnATimerRefusesToWait) {
    informer_->SetOnTimer(true);
    ScriptedOperation operation{{{503, 0}}};
    EXPECT_THROW(Run(operation, informer_), HRESULT);
    EXPECT_EQ(operation.calls, 1);
    EXPECT_TRUE(clock_.Sleeps().empty());
    EXPECT_TRUE(log_.Contains("Server unavailable - 0 delaying 30"));
    EXPECT_TRUE(
        log_.Contains("Shutdown informer is on a timer, possibly on the UI thread. Aborting"));
    const auto calls = informer_->Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "EndDelay");
    EXPECT_NE(LightSyncEnd(), u"");
}

TEST_F(RetryTest, ShutdownEndsAWaitWithinOneStep) {
    // The 120 s wait is slept in steps; shutdown reported after three of them ends the wait with
    // E_ABORT.
    informer_->ShutdownAfter(3);
    ScriptedOperation operation{{{503, 120}}};
    try {
        Run(operation, informer_);
        FAIL();
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, E_ABORT);
    }
    EXPECT_EQ(clock_.Sleeps().size(), 3u);
    EXPECT_TRUE(log_.Contains("Interrupting delay - aborting "));
    EXPECT_EQ(informer_->Calls().back(), "EndDelay");
}

TEST_F(RetryTest, AFailedBeginDelayIsRaisedWithoutWaitOrEnd) {
    // A failing BeginDelay surfaces as _com_error, before any sleep and without an EndDelay.
    informer_->Fail(testsupport::InformerOp::BeginDelay, E_ACCESSDENIED);
    ScriptedOperation operation{{{429, 0}}};
    EXPECT_THROW(Run(operation, informer_), _com_error);
    EXPECT_TRUE(clock_.Sleeps().empty());
    for (const auto& call : informer_->Calls()) {
        EXPECT_NE(call, "EndDelay");
    }
}

TEST_F(RetryTest, ADurationOfZeroWritesNoLightSyncTime) {
    // A zero light-sync duration means a retried 503 writes no end time. The full .reg text is
    // written inline here.
    testsupport::TempRegistry::WriteFile(
        registry_.UserFile(),
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Corvane\\Corvane "
        "Vantrel]\n\"SharePointSync.HealthScoreLightSyncDuration\"=dword:00000000\n");
    ScriptedOperation operation{{{503, 0}}};
    EXPECT_EQ(Run(operation, nullptr), 0);
    EXPECT_EQ(LightSyncEnd(), u"");
}

}  // namespace
