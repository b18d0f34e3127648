/*
 * Tests directory searching, folder creation and file deletion inside a fresh folder. SetUp makes
 * the folder with mkdtemp for each test, and TearDown removes it with everything in it. The Find
 * helper runs the FindFirstFileW / FindNextFileW loop and gathers names in a set, so the listing
 * order does not matter. On failure Find returns an empty set and hands back the last error.
 * Patterns match whole names, case-sensitively.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/LastError.h"
#include "platform/system/FindFile.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempRegistry.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "find-XXXXXX";
        // mkdtemp rewrites the XXXXXX suffix in place, which is why it gets the string's mutable
        // buffer. `folder_` is taken from the rewritten pattern only after success.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void Touch(const std::string& name) {
        testsupport::TempRegistry::WriteFile(folder_ + "/" + name, "x");
    }
    // The names that a search for `pattern` lists, or the last error when it fails.
    std::set<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
        std::set<std::string> names;
        WIN32_FIND_DATAW entry{};
        HANDLE search = FindFirstFileW(Utf8ToUtf16(folder_ + "/" + pattern).c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            if (error != nullptr) {
                *error = GetLastError();
            }
            return names;
        }
        // The first entry already came from FindFirstFileW, so it is stored before FindNextFileW
        // is called for the next one.
        do {
            names.insert(Utf16ToUtf8(entry.cFileName));
        } while (FindNextFileW(search, &entry));
        // The loop ends when FindNextFileW fails. The failure must be the normal end of the
        // listing, not some other error.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(search));
        return names;
    }

    std::string folder_;
};

TEST_F(FindFileTest, WildcardsMatchWholeNamesWithLetterCase) {
    for (const char* name : {"a-1.log", "a-22.log", "a-1.LOG", "b-1.log", "a[1].log"}) {
        Touch(name);
    }
    // Brackets are literal characters, not a set. "*.LOG" matches only the upper-case name. "*"
    // also lists "." and "..".
    const struct {
        const char* pattern;
        std::set<std::string> names;
    } cases[] = {
        {"a-*.log", {"a-1.log", "a-22.log"}},
        {"a-?.log", {"a-1.log"}},
        {"a[1].log", {"a[1].log"}},
        {"*.LOG", {"a-1.LOG"}},
        {"*", {".", "..", "a-1.log", "a-22.log", "a-1.LOG", "b-1.log", "a[1].log"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Find(c.pattern), c.names) << c.pattern;
    }
}

TEST_F(FindFileTest, EntriesCarryKindAndTimeOfLastWriting) {
    Touch("file");
    // 1712763012 is seconds since 1970. Adding the 11644473600 seconds from 1601 to 1970 gives
    // 13357236612, and times 10^7 that gives the tick count expected below.
    testsupport::SetLastWriteTime(folder_ + "/file", 1712763012);
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(folder_ + "/sub").c_str(), nullptr));
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW(Utf8ToUtf16(folder_ + "/file").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A plain file reports exactly FILE_ATTRIBUTE_NORMAL, and the folder below reports exactly
    // FILE_ATTRIBUTE_DIRECTORY.
    EXPECT_EQ(entry.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // 2024-04-10 15:30:12 UTC in 100 ns units since 1601
    EXPECT_EQ(platform::FileTimeTicks(entry.ftLastWriteTime), 133572366120000000ULL);
    FindClose(search);
    search = FindFirstFileW(Utf8ToUtf16(folder_ + "/sub").c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(entry.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(search);
}

TEST_F(FindFileTest, FailuresSayWhy) {
    DWORD error = 0;
    EXPECT_TRUE(Find("nothing-*.log", &error).empty());
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    // No match in an existing folder is ERROR_FILE_NOT_FOUND, as checked just above. A missing
    // folder in the pattern is ERROR_PATH_NOT_FOUND.
    EXPECT_TRUE(Find("missing/*", &error).empty());
    EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindNextFileW(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(FindFileTest, FoldersAreMadeOneLevelAndFilesDeleted) {
    const std::u16string sub = Utf8ToUtf16(folder_ + "/sub");
    EXPECT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    // Creating the same folder twice fails with ERROR_ALREADY_EXISTS. Creation makes only one
    // level, so a missing parent gives ERROR_PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(Utf8ToUtf16(folder_ + "/x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    Touch("file");
    EXPECT_TRUE(DeleteFileW(Utf8ToUtf16(folder_ + "/file").c_str()));
    EXPECT_FALSE(DeleteFileW(Utf8ToUtf16(folder_ + "/file").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileW refuses a folder with ERROR_ACCESS_DENIED. The final listing shows the folder is
    // still there while the deleted file is gone.
    EXPECT_FALSE(DeleteFileW(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(testsupport::NamesIn(folder_), std::set<std::string>{"sub"});
}

}  // namespace
