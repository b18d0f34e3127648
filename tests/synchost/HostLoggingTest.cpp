// What a run logs, seen from outside: standard error holds the program's own lines only, and
// the host's log files are the user's alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "synchost/HostLogging.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildResult;

class HostLoggingSync : public testsupport::EndToEndSync {
protected:
    // The environment of a run in which `full` (a folder; none when empty) cannot take a new
    // file, as on a file system out of inodes.
    testsupport::ChildEnvironmentChanges EnvironmentWithFull(const std::string& full) const {
        testsupport::ChildEnvironmentChanges environment = Environment();
        if (!full.empty()) {
            // A child built with the sanitizers takes the preloaded library ahead of their
            // runtime.
            const char* sanitizer = std::getenv("ASAN_OPTIONS");
            environment["ASAN_OPTIONS"] =
                (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
                "verify_asan_link_order=0";
            environment["LD_PRELOAD"] = LS_FULL_FOLDER_LIBRARY;
            environment["LS_FULL_FOLDER"] = full;
        }
        return environment;
    }
};

// Error logging on, into a folder that cannot take a log (the Documents folder where the
// library logs, or the host's log folder): the run prints nothing on standard error, whatever
// stands in the folder's way, a full file system too.
TEST_F(HostLoggingSync, AnUnusableLogFolderPrintsNothing) {
    const std::string file = folder_.File("a-file");
    testsupport::WriteFileBytes(file, "not a folder");
    const std::string documents = folder_.File("full docs");
    const std::string hostLogs = folder_.File("full host logs");
    fs::create_directories(documents + "/KIVO Logs");
    fs::create_directories(hostLogs);
    const struct {
        const char* what;
        const char* variable;
        std::string folder;
        std::string full;  // the folder that takes no new file
    } cases[] = {
        {"Documents a file", "XDG_DOCUMENTS_DIR", file, ""},
        {"Documents below a file", "XDG_DOCUMENTS_DIR", file + "/docs", ""},
        {"host log a file", synchost::HostLogging::kFolderVariable, file, ""},
        {"host log below a file", synchost::HostLogging::kFolderVariable, file + "/logs", ""},
        {"Documents full", "XDG_DOCUMENTS_DIR", documents, documents + "/KIVO Logs"},
        {"host log full", synchost::HostLogging::kFolderVariable, hostLogs, hostLogs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildEnvironmentChanges environment = EnvironmentWithFull(c.full);
        environment[c.variable] = c.folder;
        const ChildResult run = testsupport::RunChild(
            LS_HOST_PROGRAM, {"--service-url", service_.BaseUrl(), folder_.File(c.what)},
            environment);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(testsupport::FilesBelow(documents).empty());
    EXPECT_TRUE(testsupport::FilesBelow(hostLogs).empty());
}

// The host's log files, like the library's, are readable by the user alone, whatever the
// umask lets others do.
TEST_F(HostLoggingSync, TheHostsLogFilesAreTheUsersAlone) {
    const std::string logs = folder_.File("host logs");
    fs::create_directories(logs);
    testsupport::ChildEnvironmentChanges environment = Environment();
    environment[synchost::HostLogging::kFolderVariable] = logs;
    environment["GLOG_v"] = "1";
    const mode_t umask = ::umask(022);
    const ChildResult run = testsupport::RunChild(
        LS_HOST_PROGRAM, {"--service-url", service_.BaseUrl(), destination_}, environment);
    ::umask(umask);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            ++files;
            EXPECT_EQ(entry.status().permissions(), fs::perms::owner_read | fs::perms::owner_write)
                << entry.path();
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
