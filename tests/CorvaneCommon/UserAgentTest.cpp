#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/ProgramVersion.h"
#include "CorvaneCommon/UserAgent.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::TempRegistry;

TEST(UserAgentFormat, TheVersionTakesTheOnePlace) {
    LSDiag::ErrorLoggingEnabled = true;
    const struct {
        const char16_t* format;
        const char16_t* agent;
    } cases[] = {
        {u"App/%s", u"App/1.2 (3)"},
        {u"App/%s 100%%", u"App/1.2 (3) 100%"},
        {u"App", u"App"},
        {u"App/%s/%s", u""},
        {u"App/%d", u""},
        {u"App/%n", u""},
        {u"App/%ls", u""},
        {u"App/%", u""},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture capture;
        EXPECT_EQ(FormatUserAgent(c.format, u"1.2 (3)"), c.agent) << CStdStr(c.format);
        EXPECT_EQ(capture.Contains("User-Agent text is not a format"), *c.agent == u'\0')
            << CStdStr(c.format);
    }
}

class UserAgentTest : public ::testing::Test {
protected:
    void Attach(const char* format, const char* setting) {
        ::setenv("LANGUAGE", "en", 1);
        const std::string app = registry_.Folder() + "/app/";
        TempRegistry::WriteFile(app + "KIVOBrandResources32.dll", testsupport::ResourceLibrary({
                                                                      {6246, "Corvane Vantrel"},
                                                                      {6247, format},
                                                                  }));
        TempRegistry::WriteFile(app + "KIVOCommonResources32.dll",
                                testsupport::ResourceLibrary({}));
        Settings(setting);
        AttachModule(OwnModuleInstance());
    }
    void Settings(const char* setting) {
        TempRegistry::WriteFile(
            registry_.UserFile(),
            testsupport::UserSettings(
                {"\"InstallDir\"=\"" + registry_.Folder() + "/app/\"", setting}));
    }

    TempRegistry registry_;
};

TEST_F(UserAgentTest, OnByDefaultWithTheVersionAndBrandTexts) {
    EXPECT_STREQ(ProgramVersionText(), "24.04.0 (17891)");
    Attach("Tester/%s (!!IDS_BRAND_PRODUCTNAME_LONG!!)", "");
    EXPECT_EQ(GetUserAgent(), u"Tester/24.04.0 (17891) (Corvane Vantrel)");
    Settings("\"KIVO.UseKIVOUserAgent\"=dword:00000000");
    EXPECT_EQ(GetUserAgent(), u"Tester/24.04.0 (17891) (Corvane Vantrel)");
}

TEST_F(UserAgentTest, SwitchedOffStaysOffForTheProcess) {
    Attach("Tester/%s", "\"KIVO.UseKIVOUserAgent\"=dword:00000000");
    EXPECT_EQ(GetUserAgent(), u"");
    Settings("\"KIVO.UseKIVOUserAgent\"=dword:00000001");
    EXPECT_EQ(GetUserAgent(), u"");
}

TEST_F(UserAgentTest, AFormatWithOtherConversionsGivesNoAgent) {
    Attach("Tester/%s %p", "");
    EXPECT_EQ(GetUserAgent(), u"");
}

}  // namespace
