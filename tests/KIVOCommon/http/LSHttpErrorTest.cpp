#include <gtest/gtest.h>

#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "KIVOCommon/http/LSHttpError.h"
#include "tests/support/TempRegistry.h"

namespace {

TEST(LSHttpError, DisplayTextAddsTheStatusAndAnExplanation) {
    testsupport::TempRegistry registry;
    AttachModule(OwnModuleInstance());
    const struct {
        LONG status;
        const char16_t* message;
        std::u16string display;
    } cases[] = {
        {404, u"Not Found", u"Not Found (404)"},
        {0, u"Unknown", u"Error (0)\n(The server could not be reached.)"},
        {12029, u"Unknown",
         u"Error (12029)\n(A connection to the server could not be established.)"},
        {503, u"Unknown!", u"Unknown! (503)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LSHttpError(c.status, c.message).GetDisplayText(), c.display) << c.status;
    }
    EXPECT_EQ(LSHttpError(12044, u"x").GetFriendlyText(),
              u"The certificate of the server is not valid.");
    EXPECT_EQ(LSHttpError(500, u"x").GetFriendlyText(), u"");
}

TEST(LSHttpError, TextFormRoundTrips) {
    const LSHttpError error(503, u"Service Unavailable", u"{}", 7);
    EXPECT_EQ(error.ToString(), u"503\tService Unavailable");
    const LSHttpError read = LSHttpError::FromString(u"503\tService\tUnavailable");
    EXPECT_EQ(read.status, 503);
    EXPECT_EQ(read.message, u"Service\tUnavailable");
    EXPECT_EQ(read.retryAfterSeconds, 0);
    EXPECT_EQ(read.responseBody, u"");
    EXPECT_EQ(LSHttpError::FromString(u"abc\tmessage").status, 0);
    for (const char16_t* bad : {u"no tab", u"\tstarts with a tab"}) {
        try {
            LSHttpError::FromString(bad);
            FAIL() << CStdStr(bad);
        } catch (HRESULT hr) {
            EXPECT_EQ(hr, E_INVALIDARG);
        }
    }
}

TEST(LSHttpError, MovingEmptiesTheSourceStrings) {
    LSHttpError source(500, u"message", u"body", 3);
    const LSHttpError moved(std::move(source));
    EXPECT_EQ(moved.message, u"message");
    EXPECT_EQ(moved.responseBody, u"body");
    EXPECT_EQ(moved.retryAfterSeconds, 3);
}

}  // namespace
