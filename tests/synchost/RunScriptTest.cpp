// scripts/run.sh called by its path from a folder of the user's, through a link or with CDPATH
// set: it builds by its own location, without warnings as errors, and runs the program with
// every argument as given, so that a relative destination and password file are the user's. It
// runs from a copy of the checkout whose build is the tests' own program, the installer and
// cmake stood in for: nothing is installed or built.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "synchost/LocalNames.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testsupport::ChildResult;

class RunScript : public testsupport::EndToEndSync {
protected:
    RunScript() {
        // The checkout's own script, beside the tests' data.
        const fs::path script = fs::path(std::getenv("LS_TEST_DATA")) / "../../scripts/run.sh";
        fs::create_directories(checkout_ + "/scripts");
        fs::copy_file(script, checkout_ + "/scripts/run.sh");
        Executable(checkout_ + "/scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
        fs::create_directories(checkout_ + "/build/release/synchost");
        fs::create_symlink(LS_HOST_PROGRAM, checkout_ + "/build/release/synchost/kivo-sync-host");
        // cmake notes the arguments of each call on a line.
        Executable(folder_.File("bin/cmake"),
                   "#!/bin/sh\necho \"$@\" >> '" + folder_.File("cmake calls") + "'\n");
        fs::create_directories(user_);
    }

    static void Executable(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        testsupport::WriteFileBytes(path, text);
        fs::permissions(path, fs::perms::owner_all);
    }

    const std::string checkout_ = folder_.File("checkout");
    const std::string user_ = folder_.File("user");
};

TEST_F(RunScript, ARelativeDestinationAndPasswordFileAreTheCallers) {
    service_.RequireBasicSignIn("dana", "pa55word");
    const std::string password = user_ + "/password";
    testsupport::WriteFileBytes(password, "pa55word\n");
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
    std::string url = service_.BaseUrl();
    url.insert(url.find("://") + 3, "dana@");
    testsupport::ChildEnvironmentChanges environment = Environment();
    environment["PATH"] = folder_.File("bin") + ":" + std::getenv("PATH");

    const ChildResult run =
        testsupport::RunChild("/usr/bin/env",
                              {"-C", user_, checkout_ + "/scripts/run.sh", "--service-url", url,
                               "--password-file", "password", "docs"},
                              environment);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::FilesBelow(user_ + "/docs", synchost::IsHostFileName), SeedTree());
    EXPECT_EQ(testsupport::NamesIn(checkout_), (std::set<std::string>{"build", "scripts"}));
    const std::string calls = testsupport::FileBytes(folder_.File("cmake calls"));
    EXPECT_THAT(calls, HasSubstr("-S " + checkout_ + " -B " + checkout_ + "/build/release "));
    EXPECT_THAT(calls, HasSubstr("--build " + checkout_ + "/build/release "));
    // Whatever the tests' configure left in build/release.
    EXPECT_THAT(calls, HasSubstr(" -DLS_WERROR=OFF\n"));
}

// How the user calls the script, from the folder that holds the checkout and their own.
struct CallCase {
    const char* name;
    const char* script;  // the path called
    const char* link;    // a link of the user's to the script or its folder ("" none)
    const char* target;  // what the link names, from the link's folder
    const char* cdpath;  // CDPATH ("" unset)
};

void PrintTo(const CallCase& c, std::ostream* out) {
    *out << c.name;
}

class RunScriptCalled : public RunScript, public testing::WithParamInterface<CallCase> {};

TEST_P(RunScriptCalled, FindsItsCheckout) {
    const CallCase& c = GetParam();
    if (*c.link != 0) {
        fs::create_directories(fs::path(folder_.File(c.link)).parent_path());
        fs::create_symlink(c.target, folder_.File(c.link));
    }
    testsupport::ChildEnvironmentChanges environment = Environment();
    environment["PATH"] = folder_.File("bin") + ":" + std::getenv("PATH");
    environment["CDPATH"] = *c.cdpath != 0 ? std::optional<std::string>(c.cdpath) : std::nullopt;

    const ChildResult run = testsupport::RunChild(
        "/usr/bin/env",
        {"-C", folder_.Path(), c.script, "--service-url", service_.BaseUrl(), "user/docs"},
        environment);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(testsupport::FilesBelow(user_ + "/docs", synchost::IsHostFileName), SeedTree());
    EXPECT_THAT(testsupport::FileBytes(folder_.File("cmake calls")),
                HasSubstr("-S " + checkout_ + " -B " + checkout_ + "/build/release "));
}

INSTANTIATE_TEST_SUITE_P(Ways, RunScriptCalled,
                         testing::Values(CallCase{"ThroughALink", "user/bin/run", "user/bin/run",
                                                  "../../checkout/scripts/run.sh", ""},
                                         CallCase{"ThroughALinkedFolder", "user/tools/run.sh",
                                                  "user/tools", "../checkout/scripts", ""},
                                         CallCase{"WithCdpathHoldingTheCurrentFolder",
                                                  "checkout/scripts/run.sh", "", "", ".:/"}),
                         [](const testing::TestParamInfo<CallCase>& info) {
                             return info.param.name;
                         });

}  // namespace
