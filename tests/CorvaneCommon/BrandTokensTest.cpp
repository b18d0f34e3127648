#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "CorvaneCommon/BrandTokens.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::TempRegistry;

// Brand texts: 6249 uses a token of an earlier row; 6248 and 6258 are missing.
class BrandTokensTest : public ::testing::Test {
protected:
    void Attach(std::string_view customStore = {}) {
        ::setenv("LANGUAGE", "en", 1);
        const std::string app = registry_.Folder() + "/app/";
        TempRegistry::WriteFile(app + "KIVOBrandResources32.dll",
                                testsupport::ResourceLibrary({
                                    {6246, "Corvane Vantrel"},
                                    {6249, "!!IDS_BRAND_PRODUCTNAME_LONG!! Go"},
                                    {6250, "Voskel"},
                                    {6251, "V"},
                                    {6253, "Voskel Lite"},
                                    {6254, "VL"},
                                    {6257, "Narble"},
                                }));
        TempRegistry::WriteFile(app + "KIVOCommonResources32.dll",
                                testsupport::ResourceLibrary({
                                    {20, "About !!IDS_BRAND_NARBLE_PRODUCTNAME!!"},
                                }));
        std::string store;
        if (!customStore.empty()) {
            store = "\"OverrideMessageStoreName\"=\"" + std::string(customStore) + "\"";
        }
        TempRegistry::WriteFile(
            registry_.UserFile(),
            testsupport::UserSettings({"\"InstallDir\"=\"" + app + "\"", store}));
        AttachModule(OwnModuleInstance());
    }
    static CStdStr Expand(const char16_t* text) {
        CStdStr result(text);
        return ExpandBrandTokens(result);
    }

    TempRegistry registry_;
};

TEST_F(BrandTokensTest, KnownTokensAreReplacedEverywhere) {
    Attach();
    EXPECT_EQ(Expand(u"plain text"), u"plain text");
    EXPECT_TRUE(BrandTokenMap().empty()) << "filled only for a text with a token";

    const struct {
        const char16_t* text;
        const char16_t* expanded;
    } cases[] = {
        {u"Welcome to !!IDS_BRAND_PRODUCTNAME_LONG!! and !!IDS_BRAND_PRODUCTNAME_LONG!!",
         u"Welcome to Corvane Vantrel and Corvane Vantrel"},
        {u"a !!IDS_BRAND_UNKNOWN!! b", u"a !!IDS_BRAND_UNKNOWN!! b"},
        {u"!!IDS_BRAND_PRODUCTNAME_REALLY_SHORT!!", u"Corvane Vantrel Go"},
        {u"[!!IDS_BRAND_PRODUCTNAME_STORENAME!!]", u"[]"},
        {u"!!IDS_BRAND_PRODUCTNAME_OR_CUSTOM_STORE!!", u"Corvane Vantrel Go"},
        {u"!!IDS_BRAND_VOSKEL_LITE_PRODUCTNAME_SHORT!!/!!IDS_BRAND_VOSKEL_PRODUCTNAME_SHORT!!",
         u"VL/V"},
        {u"!!IDS_BRAND_PRODUCTNAME_LONG", u"!!IDS_BRAND_PRODUCTNAME_LONG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Expand(c.text), c.expanded) << CStdStr(c.text);
    }
    EXPECT_EQ(BrandTokenMap().size(), 10u);
    EXPECT_EQ(CStdStr(20u), u"About Narble") << "loaded texts pass through the hook";
}

TEST_F(BrandTokensTest, TheCustomStoreNameComesFromTheSetting) {
    Attach("Team Records");
    EXPECT_EQ(Expand(u"!!IDS_BRAND_PRODUCTNAME_OR_CUSTOM_STORE!!"), u"Team Records");
}

}  // namespace
