/*
 * Tests LSOutlookInfo::CheckProfileName, which keeps the first non-empty profile name in the
 * static CachedProfileName and afterwards only logs a differing name. The fixture turns on error
 * and diagnostic logging at verbosity 1 so that these diagnostic lines reach the capture.
 */
#include "KIVOCommon/filter/LSOutlookInfo.h"

#include <gtest/gtest.h>

#include "CorvaneCommon/LSDiag.h"
#include "tests/support/LogCapture.h"

namespace {

class OutlookInfo : public testing::Test {
protected:
    OutlookInfo() {
        LSDiag::ErrorLoggingEnabled = true;
        LSDiag::DiagLoggingEnabled = true;
        FLAGS_v = 1;
    }
};

TEST_F(OutlookInfo, FirstNameIsCachedAndADifferentOneIsOnlyLogged) {
    {
        testsupport::LogCapture capture;
        LSOutlookInfo::CheckProfileName(u"Outlook");
        EXPECT_TRUE(capture.Contains("Cached profile name Outlook"));
    }
    {
        testsupport::LogCapture capture;
        // Repeating the cached name logs nothing at all.
        LSOutlookInfo::CheckProfileName(u"Outlook");
        EXPECT_TRUE(capture.Lines().empty());
    }
    testsupport::LogCapture capture;
    // The comparison is case-sensitive: "outlook" counts as a different name, so it is logged, and
    // the cache keeps "Outlook".
    LSOutlookInfo::CheckProfileName(u"outlook");
    EXPECT_TRUE(
        capture.Contains("Cached profile name is different from currentOutlook -> cur outlook"));
    EXPECT_EQ(LSOutlookInfo::CachedProfileName, u"Outlook");
}

TEST_F(OutlookInfo, EmptyFirstNameLeavesTheCacheOpen) {
    // An empty name is not cached, so the next non-empty name fills the cache.
    LSOutlookInfo::CheckProfileName(u"");
    LSOutlookInfo::CheckProfileName(u"Work");
    EXPECT_EQ(LSOutlookInfo::CachedProfileName, u"Work");
}

}  // namespace
