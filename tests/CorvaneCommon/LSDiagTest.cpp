#include <glog/logging.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "CorvaneCommon/LSDiag.h"
#include "CorvaneCommon/LogMacros.h"
#include "CorvaneCommon/LogWriters.h"
#include "CorvaneCommon/OldLogCleanup.h"
#include "platform/system/Module.h"
#include "platform/text/CodePage.h"
#include "tests/support/FileFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempRegistry.h"

namespace {

using testsupport::NamesIn;
using testsupport::TempRegistry;

constexpr char kOldLog[] = "KIVO-HPRMSync-20240101-101010.17.log";
constexpr char kYoungLog[] = "KIVO-HPRMSync-20240102-101010.18.log";
constexpr char kError[] = "\"KIVO.Log.Error\"=dword:00000001";

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return text;
}

class LSDiagTest : public ::testing::Test {
protected:
    // The files glog makes of its own, when a test starts it as a host does, go to the test's
    // folder, not the temporary folder.
    LSDiagTest() { FLAGS_log_dir = registry_.Folder(); }

    void Settings(std::initializer_list<std::string_view> values) {
        TempRegistry::WriteFile(registry_.UserFile(), testsupport::UserSettings(values));
    }
    std::string Base() const { return registry_.Folder() + "/docs"; }
    std::string Logs() const { return Base() + "/KIVO Logs"; }
    std::string LogDir() const { return "\"KIVO.LogDir\"=\"" + Base() + "\""; }
    // A log file of an earlier run, last written `minutesAgo`.
    void EarlierLog(const char* name, std::int64_t minutesAgo) {
        TempRegistry::WriteFile(Logs() + "/" + name, "log");
        testsupport::SetLastWriteTime(Logs() + "/" + name, UnixNow() - minutesAgo * 60);
    }
    static void Initialize() { LSDiag::Initialize(u"KIVO-HPRMSync", "24.04.0 (17891)"); }

    TempRegistry registry_;
};

TEST_F(LSDiagTest, HostsAreKnownByTheExecutablesExactName) {
    const struct {
        const char16_t* path;
        bool testHost;
        bool searchHost;
    } cases[] = {
        {u"/opt/build/tests/CorvaneCommon_tests", true, false},
        {u"/opt/build/tests/kivohprmsync_tests", true, false},
        {u"c:\\tools\\VSTest.Console.exe", true, false},
        {u"C:\\x\\TE.ProcessHost.Managed.exe ", true, false},
        {u"/opt/platform_tests/host", false, false},
        {u"/opt/x/my-vstest.console.exe", false, false},
        {u"/opt/x/host_tests2", false, false},
        {u"C:\\Windows\\System32\\SearchProtocolHost.exe", false, true},
        {u"/searchprotocolhost.exe/x", false, false},
        {u"/x/searchprotocolhost.exe.old", false, false},
        {u"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LSDiag::IsTestHostPath(c.path), c.testHost) << CStdStr(c.path);
        EXPECT_EQ(LSDiag::IsSearchHostPath(c.path), c.searchHost) << CStdStr(c.path);
    }
}

TEST_F(LSDiagTest, SwitchesFollowTheSettingsExceptInTheSearchHost) {
    const CStdStr search = u"C:\\Windows\\system32\\SEARCHPROTOCOLHOST.EXE";
    const CStdStr outlook = u"/opt/host/host.exe";
    const struct {
        const CStdStr& host;
        std::initializer_list<std::string_view> settings;
        bool diag, perf, error;
    } cases[] = {
        {outlook, {}, false, false, false},
        {outlook, {"\"KIVO.Log.Diag\"=dword:1", "\"KIVO.Log.Perf\"=dword:2"}, true, true, false},
        {outlook, {kError}, false, false, true},
        {search, {kError, "\"KIVO.Log.Diag\"=dword:1"}, false, false, false},
        {search, {kError, "\"KIVO.Log.WindowsSearch\"=dword:1"}, false, false, true},
    };
    for (const auto& c : cases) {
        Settings(c.settings);
        const LSDiag::Switches switches = LSDiag::ReadSwitches(c.host);
        EXPECT_EQ(switches.diag, c.diag) << c.host;
        EXPECT_EQ(switches.perf, c.perf) << c.host;
        EXPECT_EQ(switches.error, c.error) << c.host;
    }
}

TEST_F(LSDiagTest, VerboseLevelOfAModuleEntry) {
    const struct {
        std::vector<CStdStr> pieces;
        int level;
    } cases[] = {
        {{u"LSHash", u"2"}, 2}, {{u"LSHash"}, 1},        {{u"LSHash", u"x"}, 0},
        {{u"LSHash", u" "}, 1}, {{u"a", u"2", u"3"}, 1}, {{u"LSHash", u"-1"}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LSDiag::ParseVlogLevel(c.pieces), c.level) << c.pieces.size();
    }
}

TEST_F(LSDiagTest, ModuleListSetsTheDefaultAndEachModulesLevel) {
    Settings({LogDir(), "\"KIVO.Log.LimitDiagModules\"=\"LSHash=2,LSDiag,,==,Bad=x,Twice==4\"",
              "\"KIVO.Log.LimitDiagDefault\"=dword:00000003"});
    Initialize();
    EXPECT_EQ(FLAGS_v, 3);
    // SetVLOGLevel answers the level that applied before.
    EXPECT_EQ(google::SetVLOGLevel("LSHash", 0), 2);
    EXPECT_EQ(google::SetVLOGLevel("LSDiag", 0), 1);
    EXPECT_EQ(google::SetVLOGLevel("Bad", 0), 0);
    EXPECT_EQ(google::SetVLOGLevel("Twice", 0), 4);
    EXPECT_EQ(google::SetVLOGLevel("Other", 0), 3);
}

TEST_F(LSDiagTest, WithoutModuleItemsEverySiteHasLevelOne) {
    Settings({LogDir(), "\"KIVO.Log.LimitDiagModules\"=\",,,\"",
              "\"KIVO.Log.LimitDiagDefault\"=dword:00000005"});
    Initialize();
    EXPECT_EQ(FLAGS_v, 1);
}

TEST_F(LSDiagTest, TheLogFileHasTheNameThatTheCleanUpDeletes) {
    Settings({LogDir(), kError, "\"KIVO.Log.LimitDiagModules\"=\"LSHash=2\""});
    Initialize();
    EXPECT_TRUE(LSDiag::ErrorLoggingEnabled);
    EXPECT_FALSE(LSDiag::DiagLoggingEnabled);
    EXPECT_FALSE(LSDiag::PerfLoggingEnabled);
    EXPECT_TRUE(LSDiag::IsTestHost);
    EXPECT_EQ(FLAGS_logbuflevel, -1);
    LOG(WARNING) << "a warning";
    google::FlushLogFiles(google::GLOG_INFO);

    const auto names = NamesIn(Logs());
    ASSERT_EQ(names.size(), 1u) << "one INFO file, nothing for WARNING or ERROR";
    const std::string name = *names.begin();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(KIVO-HPRMSync-\d{8}-\d{6}\.\d+\.log)")))
        << name;
    const std::string content = TempRegistry::ReadFile(Logs() + "/" + name);
    EXPECT_NE(content.find("Logging initialised for " +
                           Lower(platform::Utf16ToUtf8(platform::ExecutablePath())) +
                           ", Version: 24.04.0 (17891) 64bit, Windows version: 64bit"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("Warning messages limited - default 0, modules are LSHash=2"),
              std::string::npos);
    EXPECT_NE(content.find("a warning"), std::string::npos);

    testsupport::SetLastWriteTime(Logs() + "/" + name, UnixNow() - 4321 * 60);
    DeleteOldLogFiles(platform::Utf8ToUtf16(Logs()), u"KIVO-HPRMSync", 4320,
                      platform::FileTimeFromTimePoint(std::chrono::system_clock::now()));
    EXPECT_TRUE(NamesIn(Logs()).empty());
}

// Every line is written redacted, the file is the user's alone, and an error line is not
// printed.
TEST_F(LSDiagTest, TheLogKeepsPasswordsOutAndPrintsNothing) {
    Settings({LogDir(), kError});
    testing::internal::CaptureStderr();
    Initialize();
    LS_LOG_ERROR << "Get to address:http://user:password@host/svc;classification=top";
    google::FlushLogFiles(google::GLOG_INFO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const auto names = NamesIn(Logs());
    ASSERT_EQ(names.size(), 1u);
    const std::string path = Logs() + "/" + *names.begin();
    const std::string content = TempRegistry::ReadFile(path);
    EXPECT_NE(content.find("Get to address:http://[redacted]@host/svc;classification=top"),
              std::string::npos)
        << content;
    EXPECT_EQ(content.find("password"), std::string::npos) << content;
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A log folder that cannot be made (a file stands in its path) takes no file, and nothing is
// printed instead.
TEST_F(LSDiagTest, AnUnusableLogFolderPrintsNothing) {
    TempRegistry::WriteFile(Base(), "a file where the folder would be");
    Settings({LogDir(), kError});
    testing::internal::CaptureStderr();
    Initialize();
    for (int line = 0; line < 40; ++line) {
        LS_LOG_ERROR << "line " << line;
    }
    google::FlushLogFiles(google::GLOG_INFO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(LSDiag::ErrorLoggingEnabled);
}

// Whoever started glog: a sink of the host gets the library's lines without the password.
TEST_F(LSDiagTest, WhenTheHostStartedGlogItsSinksGetNoPassword) {
    google::InitGoogleLogging("host");
    Settings({LogDir(), kError});
    Initialize();
    testsupport::LogCapture capture;
    LS_LOG_ERROR << "Get to address:http://user:pa'ss{word}@host/svc";
    EXPECT_TRUE(capture.Contains("Get to address:http://[redacted]@host/svc"));
    EXPECT_FALSE(capture.Contains("word"));
}

TEST_F(LSDiagTest, LaterCallsChangeNothing) {
    Settings({LogDir()});
    Initialize();
    Settings({LogDir(), kError, "\"KIVO.Log.LimitDiagModules\"=\"A=3\""});
    LSDiag::Initialize(u"Other", "1");
    EXPECT_FALSE(LSDiag::ErrorLoggingEnabled);
    EXPECT_EQ(FLAGS_v, 1);
}

TEST_F(LSDiagTest, WithoutSwitchesNoLogFolderIsMade) {
    Settings({LogDir()});
    Initialize();
    EXPECT_EQ(NamesIn(registry_.Folder()).count("docs"), 1u) << "the base folder is made";
    EXPECT_TRUE(NamesIn(Base()).empty());
}

TEST_F(LSDiagTest, OldLogsAreDeletedAtStartEvenWithoutSwitches) {
    EarlierLog(kOldLog, 4321);
    EarlierLog(kYoungLog, 4319);
    Settings({LogDir()});
    Initialize();
    EXPECT_EQ(NamesIn(Logs()), std::set<std::string>{kYoungLog});
}

TEST_F(LSDiagTest, ALimitOfZeroKeepsEveryLog) {
    EarlierLog(kOldLog, 100000);
    Settings({LogDir(), "\"KIVO.Log.DeleteLogsAfterMins\"=dword:00000000"});
    Initialize();
    EXPECT_EQ(NamesIn(Logs()), std::set<std::string>{kOldLog});
}

TEST_F(LSDiagTest, WhenTheHostStartedGlogOldLogsAreStillDeletedInTheLogFolder) {
    google::InitGoogleLogging("host");
    EarlierLog(kOldLog, 5000);
    Settings({LogDir()});
    Initialize();
    EXPECT_TRUE(NamesIn(Logs()).empty());
    EXPECT_EQ(FLAGS_v, 0) << "the host's glog settings stay";
}

TEST_F(LSDiagTest, WithoutAnyLogFolderNothingIsSearched) {
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("HOME");
    FLAGS_log_dir = registry_.Folder();  // where glog's own default file goes
    Settings({kError});
    testsupport::LogCapture capture;
    Initialize();
    EXPECT_TRUE(LSDiag::ErrorLoggingEnabled);
    EXPECT_TRUE(capture.Contains("Logging initialised for "));
    EXPECT_FALSE(capture.Contains("Error getting directory contents"));
    EXPECT_EQ(FLAGS_v, 0);
}

}  // namespace
