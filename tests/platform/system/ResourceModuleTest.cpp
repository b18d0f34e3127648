/*
 * Tests string resources of modules. ResourceModule groups string ids sixteen to a block.
 * LoadStringW copies a string, truncated to fit and terminated, into the caller's buffer.
 * LoadLibraryExW with LOAD_LIBRARY_AS_DATAFILE reads a JSON file whose "strings" object maps
 * decimal ids to text. The loaded module can be found by its file name until FreeLibrary.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/LastError.h"
#include "platform/system/ResourceModule.h"
#include "platform/text/CodePage.h"

namespace {

std::u16string WriteFile(const std::string& name, const std::string& content) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << content;
    return platform::Utf8ToUtf16(path);
}

TEST(ResourceModule, BlocksGroupSixteenIds) {
    platform::ResourceModule module;
    module.SetString(6246, u"Long");  // block 390 holds ids 6240..6255
    // The block holds sixteen two-byte length slots (32 bytes) plus the four char16_t of "Long" (8
    // bytes), which makes 40. Id 6256 begins the next block, which is empty and so has size 0.
    EXPECT_EQ(module.BlockSize(6240), 16 * 2 + 4 * 2u);
    EXPECT_EQ(module.BlockSize(6255), module.BlockSize(6240));
    EXPECT_EQ(module.BlockSize(6256), 0u);
}

TEST(ResourceModule, LoadStringCopiesWithinLimitAndSaysAbsent) {
    platform::ResourceModule module;
    module.SetString(7, u"hello");
    module.SetString(8, u"");
    char16_t buffer[4];
    // A 4-unit buffer holds three characters and the terminator, so "hello" comes back as "hel"
    // with a count of 3.
    EXPECT_EQ(LoadStringW(&module, 7, buffer, 4), 3);
    EXPECT_EQ(std::u16string(buffer), u"hel");
    // An empty string and an absent id both return 0. The absent id still leaves the buffer empty,
    // as the last check shows.
    EXPECT_EQ(LoadStringW(&module, 8, buffer, 4), 0);
    EXPECT_EQ(LoadStringW(&module, 9, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 0);
}

TEST(ResourceModule, LibraryFileIsReadAsData) {
    const auto path =
        WriteFile("lib-ok.json", R"({"strings": {"6246": "Caf\u00e9", "6247": "Agent %s"}})");
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->FindString(6246), nullptr);
    EXPECT_EQ(*module->FindString(6246), u"Caf\u00e9");
    EXPECT_EQ(GetModuleHandleW(u"lib-ok.json"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleW(u"lib-ok.json"), nullptr);
}

TEST(ResourceModule, MissingOrMalformedLibrariesFailToLoad) {
    // One path per failure: a file that does not exist, text that is not JSON, an id that is not a
    // number, and a value that is not a string.
    const std::u16string paths[] = {
        platform::Utf8ToUtf16(::testing::TempDir() + "absent.json"),
        WriteFile("lib-bad.json", "{not json"),
        WriteFile("lib-badid.json", R"({"strings": {"x1": "a"}})"),
        WriteFile("lib-badtext.json", R"({"strings": {"1": 5}})"),
    };
    for (const auto& path : paths) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
        EXPECT_NE(GetLastError(), 0u);
    }
}

TEST(ResourceModule, MainModuleIsStable) {
    EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleW(nullptr), GetModuleHandleW(nullptr));
}

}  // namespace
