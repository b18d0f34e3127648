// What a run logs, seen from outside: standard error holds the program's own lines only.

#include <gtest/gtest.h>

#include <string>

#include "synchost/HostLogging.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

using testsupport::ChildResult;

class HostLoggingSync : public testsupport::EndToEndSync {};

// Error logging on, into a folder that cannot take a log (the Documents folder where the
// library logs, or the host's log folder): the run prints nothing on standard error, whatever
// stands in the folder's way.
TEST_F(HostLoggingSync, AnUnusableLogFolderPrintsNothing) {
    const std::string file = folder_.File("a-file");
    testsupport::WriteFileBytes(file, "not a folder");
    const struct {
        const char* what;
        const char* variable;
        std::string folder;
    } cases[] = {
        {"Documents a file", "XDG_DOCUMENTS_DIR", file},
        {"Documents below a file", "XDG_DOCUMENTS_DIR", file + "/docs"},
        {"host log a file", synchost::HostLogging::kFolderVariable, file},
        {"host log below a file", synchost::HostLogging::kFolderVariable, file + "/logs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ChildEnvironmentChanges environment = Environment();
        environment[c.variable] = c.folder;
        const ChildResult run = testsupport::RunChild(
            LS_HOST_PROGRAM, {"--service-url", service_.BaseUrl(), folder_.File(c.what)},
            environment);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
