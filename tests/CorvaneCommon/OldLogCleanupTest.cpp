/*
 * Tests DeleteOldLogFiles, which removes files in a folder whose names match a module's
 * timestamped log form and whose last write time is older than a limit in minutes. Also tests
 * LSFileSystem::EnumerateDirectory: full paths, stopping early and failed searches. Files are made
 * in a temporary folder with write times set relative to a fixed "now".
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LSFileSystem.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/OldLogCleanup.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::TempRegistry;

constexpr std::int64_t kNow = 1712763012;  // 2024-04-10 15:30:12 UTC
constexpr std::int64_t kMinute = 60;
// 4320 minutes, the limit passed below, is 259200 seconds, or three days.
constexpr std::int64_t kLimit = 4320 * kMinute;

class OldLogCleanupTest : public ::testing::Test {
protected:
    std::string Folder() const { return registry_.Folder() + "/KIVO Logs"; }
    // Sets the write time to age seconds before kNow; a negative age puts it in the future.
    void Log(const std::string& name, std::int64_t age) {
        TempRegistry::WriteFile(Folder() + "/" + name, "log");
        testsupport::SetLastWriteTime(Folder() + "/" + name, kNow - age);
    }

    TempRegistry registry_;
};

TEST_F(OldLogCleanupTest, DeletesOnlyOldFilesOfTheModulesNameForm) {
    const struct {
        const char* name;
        std::int64_t age;
        bool kept;
    } cases[] = {
        {"KIVO-HPRMSync-20240410-153012.4711.log", kLimit + kMinute, false},
        {"KIVO-HPRMSync-20240406-153012.4712.log", kLimit, true},
        {"KIVO-HPRMSync-20240407-153012.4713.log", kLimit + 1, false},
        {"KIVO-HPRMSync-20240410-153012.4714.log", 0, true},
        {"KIVO-HPRMSync-20990101-000000.4715.log", -kLimit - kMinute, true},  // dated ahead
        {"KIVO-HPRMSync-20240410-153012.4711.LOG", 10 * kLimit, true},
        {"kivo-hprmsync-20240410-153012.4711.log", 10 * kLimit, true},
        {"KIVO-HPRMSync-old.log", 10 * kLimit, true},
        {"KIVO-HPRMSync-20240410-153012.log", 10 * kLimit, true},
        {"KIVO-HPRMSync20240410-153012.4711.log", 10 * kLimit, true},
        {"Other-20240410-153012.4711.log", 10 * kLimit, true},
    };
    // Only the exact form with an eight-digit date, six-digit time, a number and a lower-case .log
    // is deleted, and only when older than the limit. An age of exactly kLimit is kept, while
    // kLimit + 1 second is deleted. The write time decides, not the date in the name: the first
    // file is named for now yet deleted. Other spellings or prefixes keep the file whatever its
    // age.
    std::set<std::string> expected;
    for (const auto& c : cases) {
        Log(c.name, c.age);
        if (c.kept) {
            expected.insert(c.name);
        }
    }
    // "Now" is passed as a file time built from kNow, so ages don't depend on the clock.
    DeleteOldLogFiles(platform::Utf8ToUtf16(Folder()), u"KIVO-HPRMSync", 4320,
                      platform::FileTimeFromUnix(kNow, 0));
    EXPECT_EQ(testsupport::NamesIn(Folder()), expected);
}

TEST_F(OldLogCleanupTest, EnumerationListsFullPathsAndStopsWhenAsked) {
    Log("a-1.log", 0);
    Log("a-2.log", 0);
    Log("b-1.log", 0);
    std::set<std::string> paths;
    const CStdStr folder = platform::Utf8ToUtf16(Folder());
    // The pattern selects a-1 and a-2 only. Each path given to the callback is the folder, then
    // "/", then the name.
    EXPECT_EQ(LSFileSystem::EnumerateDirectory(
                  folder, u"a-*.log",
                  [&](bool isDirectory, const CStdStr& path, const WIN32_FIND_DATAW&) {
                      EXPECT_FALSE(isDirectory);
                      paths.insert(platform::Utf16ToUtf8(path));
                      return true;
                  }),
              S_OK);
    EXPECT_EQ(paths, (std::set<std::string>{Folder() + "/a-1.log", Folder() + "/a-2.log"}));

    int calls = 0;
    // A trailing slash on the folder is accepted. Returning false from the callback stops after
    // the first entry.
    LSFileSystem::EnumerateDirectory(folder + u"/", u"*",
                                     [&](bool, const CStdStr&, const WIN32_FIND_DATAW&) {
                                         ++calls;
                                         return false;
                                     });
    EXPECT_EQ(calls, 1);
}

TEST_F(OldLogCleanupTest, AFailedSearchIsLoggedAndReturned) {
    LSDiag::ErrorLoggingEnabled = true;
    // The folder exists but holds no .log file, so the search finds nothing; a missing folder
    // gives a different error below.
    TempRegistry::WriteFile(Folder() + "/x.txt", "x");
    testsupport::LogCapture capture;
    const auto ignore = [](bool, const CStdStr&, const WIN32_FIND_DATAW&) { return true; };
    EXPECT_EQ(LSFileSystem::EnumerateDirectory(platform::Utf8ToUtf16(Folder()), u"*.log", ignore),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // The logged text ends in the Win32 error code after the searched path.
    EXPECT_TRUE(capture.Contains("Error getting directory contents :" + Folder() + "/*.log:2"));
    EXPECT_EQ(
        LSFileSystem::EnumerateDirectory(platform::Utf8ToUtf16(Folder() + "/none"), u"*", ignore),
        HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

}  // namespace
