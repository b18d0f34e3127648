/*
 * Tests how resource libraries are found and loaded. FindResourceFile prefers a language file in a
 * language folder, then a generic file, looking in InstallDir, a named directory setting or the
 * executable's folder. AttachModule loads the brand, common and language libraries once, after
 * which CStdStr(id) looks texts up with brand tokens expanded. Settings come from a temporary
 * registry, and the language from the LANGUAGE environment variable unless overridden.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "CorvaneCommon/BrandTokens.h"
#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSSetting.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/ModuleAttach.h"
#include "CorvaneCommon/ModuleInstance.h"
#include "CorvaneCommon/PathHelpers.h"
#include "CorvaneCommon/ResourceLibraries.h"
#include "CorvaneCommon/ResourceModules.h"
#include "platform/system/Module.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"
#include "tests/support/ThrownHResult.h"

namespace {

using testsupport::ResourceLibrary;
using testsupport::TempRegistry;
using testsupport::UserSettings;

class ResourceFilesTest : public ::testing::Test {
protected:
    // Every test starts in English, so language lookups seek "en" files unless a test changes it.
    void SetUp() override { ::setenv("LANGUAGE", "en", 1); }

    // Replaces the user settings file with just these values.
    void Settings(std::initializer_list<std::string_view> values) {
        TempRegistry::WriteFile(registry_.UserFile(), UserSettings(values));
    }
    std::string App() const { return registry_.Folder() + "/app"; }
    // Attaches the module in `language`, with the libraries of the test data.
    void AttachWithTestDataIn(const char* language) {
        ::setenv("LANGUAGE", language, 1);
        // The test data's resources folder becomes InstallDir, so the attach loads its libraries.
        Settings({"\"InstallDir\"=\"" + std::string(std::getenv("LS_TEST_DATA")) + "/resources\""});
        AttachModule(OwnModuleInstance());
    }
    // "InstallDir" without a trailing "/": the lookup adds it.
    std::string InstallDir() const { return "\"InstallDir\"=\"" + App() + "\""; }
    void Library(const std::string& relative, const std::string& content) {
        TempRegistry::WriteFile(App() + "/" + relative, content);
    }
    // Always asks for the "dll" extension. fallBack allows the generic file when no language file
    // exists, and setting names a directory setting to search instead of InstallDir.
    static CStdStr Find(const char16_t* name, bool fallBack, const char16_t* setting = u"") {
        return LSSetting::FindResourceFile(name, u"dll", fallBack, setting);
    }
    CStdStr InApp(const std::string& relative) const {
        return platform::Utf8ToUtf16(App() + "/" + relative);
    }

    TempRegistry registry_;
};

TEST_F(ResourceFilesTest, LanguageFileFirstThenGenericFile) {
    Library("fr/KIVOCommonResources32-fr.dll", ResourceLibrary({}));
    Library("KIVOCommonResources32.dll", ResourceLibrary({}));
    Settings({InstallDir(), "\"OverrideLangId\"=\"fr\""});
    // The "fr" override finds the language file, which is named with a -fr suffix inside the fr
    // folder.
    EXPECT_EQ(Find(u"KIVOCommonResources32", true), InApp("fr/KIVOCommonResources32-fr.dll"));

    // The language is chosen afresh at every lookup.
    Settings({InstallDir(), "\"OverrideLangId\"=\"de\""});
    // No de file exists. With fallBack the generic file is found, without it the result is empty,
    // and a name with no file at all throws E_INVALIDARG.
    EXPECT_EQ(Find(u"KIVOCommonResources32", true), InApp("KIVOCommonResources32.dll"));
    EXPECT_EQ(Find(u"KIVOCommonResources32", false), u"");
    EXPECT_EQ(ThrownHResult([] { Find(u"KIVOMissing32", true); }), E_INVALIDARG);
}

TEST_F(ResourceFilesTest, ADirectorySettingNamesAnotherFolder) {
    // The directory setting's value ends in "/" and is used as given, ignoring InstallDir.
    const std::string other = registry_.Folder() + "/other/";
    TempRegistry::WriteFile(other + "KIVOBrandResources32.dll", ResourceLibrary({}));
    Settings({InstallDir(), "\"Brand.Dir\"=\"" + other + "\""});
    EXPECT_EQ(Find(u"KIVOBrandResources32", true, u"Brand.Dir"),
              platform::Utf8ToUtf16(other + "KIVOBrandResources32.dll"));
}

TEST_F(ResourceFilesTest, OverrideThatIsNotALanguageTagIsIgnored) {
    ::setenv("LANGUAGE", "de_DE", 1);
    Library("pt-BR/X-pt-BR.dll", ResourceLibrary({}));
    Library("de/X-de.dll", ResourceLibrary({}));
    Library("X.dll", ResourceLibrary({}));
    LSDiag::ErrorLoggingEnabled = true;
    const struct {
        const char* override;
        const char* found;
    } cases[] = {
        {"pt-BR", "pt-BR/X-pt-BR.dll"}, {"", "de/X-de.dll"},      {"../pt-BR", "de/X-de.dll"},
        {"pt-BR/..", "de/X-de.dll"},    {"pt BR", "de/X-de.dll"},
    };
    // Only a plain tag such as pt-BR is taken. An empty override quietly falls back to the de from
    // LANGUAGE. A path step, ".." or a space is rejected with an error logged, and de is used.
    for (const auto& c : cases) {
        Settings({InstallDir(), "\"OverrideLangId\"=\"" + std::string(c.override) + "\""});
        testsupport::LogCapture capture;
        EXPECT_EQ(Find(u"X", true), InApp(c.found)) << c.override;
        EXPECT_EQ(capture.Contains("OverrideLangId that is not a language tag"),
                  std::string(c.found) == "de/X-de.dll" && *c.override != '\0')
            << c.override;
    }
}

TEST_F(ResourceFilesTest, WithoutInstallDirTheModulesFolderIsUsedNotTheCurrentOne) {
    // A file planted in the current folder must not supply any text.
    const std::string current = registry_.Folder() + "/current";
    TempRegistry::WriteFile(current + "/KIVOCommonResources32.dll", ResourceLibrary({{1, "x"}}));
    // Changing the current folder shows it is not searched; with no InstallDir, the executable's
    // folder is used.
    ASSERT_EQ(::chdir(current.c_str()), 0);
    Settings({});
    const CStdStr moduleFolder = FolderOf(platform::ExecutablePath());
    EXPECT_EQ(Find(u"KIVOCommonResources32", true), moduleFolder + u"KIVOCommonResources32.dll");
}

TEST_F(ResourceFilesTest, TheLanguageLibraryHasNoGenericFile) {
    // Only a generic file exists, and LoadLanguageDll doesn't use it, so the result is null.
    Library("KIVOHPRMSync32.dll", ResourceLibrary({{100, "generic"}}));
    Settings({InstallDir()});
    EXPECT_EQ(LSSetting::LoadLanguageDll(u"KIVOHPRMSync32"), nullptr);

    // Once the en file exists, it is loaded and holds the English text.
    Library("en/KIVOHPRMSync32-en.dll", ResourceLibrary({{100, "English"}}));
    HMODULE language = LSSetting::LoadLanguageDll(u"KIVOHPRMSync32");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(*language->FindString(100), u"English");
}

TEST_F(ResourceFilesTest, LoadersLogFailuresAndGiveNull) {
    // A file that isn't a resource library fails to load; the common loader logs the failure and
    // returns null.
    Library("KIVOCommonResources32.dll", "not a resource library");
    Settings({InstallDir()});
    LSDiag::ErrorLoggingEnabled = true;
    testsupport::LogCapture capture;
    EXPECT_EQ(LoadUsersCommonResources(u""), nullptr);
    EXPECT_TRUE(capture.Contains("Failed loading common resources dll:2 " + App() +
                                 "/KIVOCommonResources32.dll"));
    // No brand file exists, so the lookup throws E_INVALIDARG, which LoadBrandResources catches
    // and logs before returning null.
    EXPECT_EQ(LoadBrandResources(u""), nullptr);
    EXPECT_TRUE(capture.Contains("Failed to locate generic path to file " + App() +
                                 "/KIVOBrandResources32.dll"));
    EXPECT_TRUE(capture.Contains("LoadBrandResources: Caught _com_error at interface - 80070057"));
}

TEST_F(ResourceFilesTest, AttachLoadsTheLibrariesOnceAndInstallsTheHook) {
    Library("KIVOBrandResources32.dll", ResourceLibrary({{6246, "Brand Long"}, {7, "brand text"}}));
    Library("KIVOCommonResources32.dll",
            ResourceLibrary({{8, "Welcome to !!IDS_BRAND_PRODUCTNAME_LONG!!"}}));
    Library("en/KIVOHPRMSync32-en.dll", ResourceLibrary({{9, "language text"}}));
    Settings({InstallDir()});
    // Before any attach, the module instance handle is the process's own.
    EXPECT_EQ(GetModuleInstanceHandle(), GetModuleHandleW(nullptr));

    EXPECT_TRUE(AttachModule(OwnModuleInstance()));
    EXPECT_EQ(GetModuleInstanceHandle(), OwnModuleInstance());
    EXPECT_EQ(OwnModuleInstance()->Path(), platform::ExecutablePath());
    ASSERT_NE(BrandResourceModule(), nullptr);
    ASSERT_NE(CommonResourceModule(), nullptr);
    ASSERT_NE(LanguageResourceModule(), nullptr);
    EXPECT_EQ(CStdStr(7u), u"brand text");
    // Text 8 holds a brand token, which is replaced with brand text 6246.
    EXPECT_EQ(CStdStr(8u), u"Welcome to Brand Long");
    EXPECT_EQ(CStdStr(9u), u"language text");

    const HMODULE brand = BrandResourceModule();
    platform::ResourceModule other;
    // A second attach with another module keeps the first instance and the libraries already
    // loaded.
    EXPECT_TRUE(AttachModule(&other));
    EXPECT_EQ(GetModuleInstanceHandle(), OwnModuleInstance());
    EXPECT_EQ(BrandResourceModule(), brand);
}

TEST_F(ResourceFilesTest, TheModuleHoldsTheTextsOfTheEnglishLanguageLibrary) {
    const auto shipped = platform::ResourceModule::ReadFile(FolderOf(platform::ExecutablePath()) +
                                                            u"en/KIVOHPRMSync32-en.dll");
    ASSERT_NE(shipped, nullptr);
    int texts = 0;
    // Every id in the 16-bit range is checked both ways, so the module must hold exactly the
    // English library's texts.
    for (UINT id = 0; id <= 0xFFFF; ++id) {
        const std::u16string* english = shipped->FindString(id);
        const std::u16string* own = OwnModuleInstance()->FindString(id);
        ASSERT_EQ(own == nullptr, english == nullptr) << id;
        if (own != nullptr) {
            EXPECT_EQ(*own, *english) << id;
            ++texts;
        }
    }
    EXPECT_GT(texts, 0);
}

TEST_F(ResourceFilesTest, ALanguageWithoutItsOwnLibraryGetsTheEnglishTexts) {
    // No French library exists, so the language module is null and texts come from the module's
    // own English set.
    AttachWithTestDataIn("fr_FR.UTF-8");  // no French library anywhere
    EXPECT_EQ(LanguageResourceModule(), nullptr);
    EXPECT_EQ(CStdStr(4005u), u"Untitled");
    EXPECT_EQ(CStdStr(4042u), u"The request to the server failed.");
}

TEST_F(ResourceFilesTest, ALanguageWithItsOwnLibraryGetsItsTextsAndTheModulesForTheRest) {
    // The German library supplies 4005, while 4042 still comes back in English.
    AttachWithTestDataIn("de_DE.UTF-8");
    EXPECT_NE(LanguageResourceModule(), nullptr);
    EXPECT_EQ(CStdStr(4005u), u"Unbenannt");
    EXPECT_EQ(CStdStr(4042u), u"The request to the server failed.");
}

TEST_F(ResourceFilesTest, ShippedLibrariesHoldEveryBrandText) {
    // With no settings, the libraries shipped beside the executable are loaded.
    Settings({});
    AttachModule(OwnModuleInstance());
    EXPECT_NE(LanguageResourceModule(), nullptr);
    EXPECT_NE(CommonResourceModule(), nullptr);
    EXPECT_NE(BrandResourceModule(), nullptr);
    CStdStr all(u"!!IDS_BRAND_PRODUCTNAME_OR_CUSTOM_STORE!!");
    ExpandBrandTokens(all);
    EXPECT_EQ(all, u"Vantrel");
    // Each brand token must map to non-empty text that holds no further "!!" marker.
    for (const auto& [token, text] : BrandTokenMap()) {
        EXPECT_FALSE(text.empty()) << CStdStr(token);
        EXPECT_EQ(text.find(u"!!"), CStdStr::npos) << CStdStr(token);
    }
    EXPECT_EQ(BrandTokenMap().size(), 10u);
}

}  // namespace
