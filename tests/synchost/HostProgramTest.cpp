// The stand-in host program run as a child: its usage and set-up exits, and what a failing
// run leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/HostState.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

using synchost::HostState;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;

using Environment = std::map<std::string, std::optional<std::string>>;

// A loopback port on which nothing listens.
int ClosedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

class HostProgramTest : public testing::Test {
protected:
    // Runs the program with a registry and documents folder of the test's own and, unless
    // `environment` names one, the system folder beside the program; killed after `seconds`
    // unless 0.
    ChildResult Run(const std::vector<std::string>& arguments, Environment environment = {},
                    int seconds = 0) {
        AddOwnFolders(environment);
        if (seconds == 0) {
            return testsupport::RunChild(LS_HOST_PROGRAM, arguments, environment);
        }
        std::vector<std::string> timed = {"-s", "KILL", std::to_string(seconds), LS_HOST_PROGRAM};
        timed.insert(timed.end(), arguments.begin(), arguments.end());
        return testsupport::RunChild("/usr/bin/timeout", timed, environment);
    }
    // Runs the program so in the folder `current`.
    ChildResult RunIn(const std::string& current, const std::vector<std::string>& arguments) {
        Environment environment;
        AddOwnFolders(environment);
        std::vector<std::string> within = {"-C", current, LS_HOST_PROGRAM};
        within.insert(within.end(), arguments.begin(), arguments.end());
        return testsupport::RunChild("/usr/bin/env", within, environment);
    }
    void AddOwnFolders(Environment& environment) const {
        environment.emplace("LS_REGISTRY_HKCU", folder_.File("hkcu.reg"));
        environment.emplace("LS_REGISTRY_HKLM", folder_.File("hklm.reg"));
        environment.emplace("XDG_DOCUMENTS_DIR", folder_.File("docs"));
        environment.emplace("LS_SYSTEM_DIR", std::nullopt);
    }

    HostState::Loaded LoadState(HostState& state) const {
        std::string error;
        return state.Load(destination_, error);
    }

    testsupport::TempDirectory folder_;
    const std::string destination_ = folder_.File("dest");
};

TEST_F(HostProgramTest, UsageErrorsExitWithTwo) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{}, "no destination folder"},
        {{"--bogus", "x"}, "unknown option --bogus"},
        {{"x", "--service-url"}, "--service-url needs a value"},
        {{"--location=", "x"}, "--location needs a value"},
        {{"a", "b"}, "one destination folder only"},
        {{""}, "an empty destination folder"},
        {{"--password-file", "pw", "x"}, "--password-file needs a --service-url"},
        {{"--service-url", "ftp://127.0.0.1:1/A", "x"}, "needs an http:// or https:// URL"},
        {{"--service-url", "http://127.0.0.1:/A", "x"}, "needs a port from 1 to 65535"},
        {{"--service-url", "http://dana:pw@127.0.0.1:0/A", "x"}, "needs a port from 1 to 65535"},
        {{"--service-url=https://[::1]:00/A", "x"}, "needs a port from 1 to 65535"},
    };
    for (const auto& entry : cases) {
        const ChildResult result = Run(entry.arguments);
        EXPECT_EQ(result.exitCode, 2) << entry.error;
        EXPECT_THAT(result.err, HasSubstr(entry.error));
        EXPECT_THAT(result.err, HasSubstr("usage: kivo-sync-host"));
    }
    const ChildResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: kivo-sync-host [--service-url URL]"));
}

// A URL where the folder goes (--service-url forgotten), also one written without "//", would be
// made as folders named after it, a password among them: refused before anything is made, and
// shown nowhere.
TEST_F(HostProgramTest, AUrlAsTheDestinationIsRefusedBeforeAnythingIsMade) {
    const std::string current = folder_.File("current");
    std::filesystem::create_directories(current);
    for (const char* url :
         {"http://dana:secret@records.example/HPRMServiceAPI",
          "https://records.example:8443/HPRMServiceAPI",
          "http:/dana:secret@records.example/HPRMServiceAPI",
          "dana:secret@records.example/HPRMServiceAPI", "https:dana:secret@records.example",
          "HTTP:dana:secret@records.example", "hTTps:/records.example/secret"}) {
        SCOPED_TRACE(url);
        const ChildResult result = RunIn(current, {url});
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr("the destination folder is a URL; give the service's "
                                          "URL with --service-url"));
        EXPECT_THAT(result.err, HasSubstr("usage: kivo-sync-host"));
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("secret")));
        EXPECT_THAT(testsupport::NamesIn(current), testing::IsEmpty());
    }
}

// A password given apart from the command line that cannot be used stops the run before it
// makes anything, and is shown nowhere.
TEST_F(HostProgramTest, AnUnusablePasswordIsRefused) {
    const std::string open = folder_.Write("open", "secret\n");
    std::filesystem::permissions(open, std::filesystem::perms(0644));
    const std::string own = folder_.Write("own", "secret\n");
    std::filesystem::permissions(own, std::filesystem::perms(0600));
    const std::string fifo = folder_.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string url = "http://dana@127.0.0.1:1/A";
    const struct {
        std::vector<std::string> arguments;
        Environment environment;
        const char* error;
    } cases[] = {
        {{"--service-url", url, "--password-file", open, destination_},
         {},
         "no one else can open (chmod 600)"},
        {{"--service-url", url, "--password-file", fifo, destination_},
         {},
         "no one else can open (chmod 600)"},
        {{"--service-url", url, "--password-file", folder_.File("none"), destination_},
         {},
         "No such file or directory"},
        {{"--service-url", url, "--password-file", own, destination_},
         {{"KIVO_SERVICE_PASSWORD", "secret"}},
         "both give a password; give it one way"},
        {{"--service-url", "http://dana:secret@127.0.0.1:1/A", destination_},
         {{"KIVO_SERVICE_PASSWORD", "secret"}},
         "holds a password, and a password is given apart from it"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.error);
        const ChildResult result = Run(entry.arguments, entry.environment);
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr(entry.error));
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("secret")));
        EXPECT_FALSE(std::filesystem::exists(destination_));
    }
}

TEST_F(HostProgramTest, AnEmptySystemFolderFailsTheVersionGate) {
    for (const char* folder : {"", "relative/system"}) {
        const ChildResult result = Run({destination_}, {{"LS_SYSTEM_DIR", folder}});
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr("is not an absolute folder holding KIVO32.dll"));
    }
    // A system folder without the host library.
    const ChildResult result = Run({destination_}, {{"LS_SYSTEM_DIR", folder_.Path()}});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_THAT(result.err, HasSubstr("0x80070057 (is KIVO32.dll"));
}

TEST_F(HostProgramTest, AFolderOfAnotherServiceOrTargetIsRefused) {
    std::filesystem::create_directories(destination_);
    std::string error;
    HostState held("http://127.0.0.1:1/A", "classification=top");
    held.Root().map->SetStr(u"Mark", u"kept");
    ASSERT_TRUE(held.Save(destination_, error)) << error;
    const std::vector<std::string> others[] = {
        {"--service-url", "http://127.0.0.1:1/B", destination_},
        {"--service-url", "http://127.0.0.1:1/A", "--location", "classification=4294967297",
         destination_},
        {destination_},  // the program's own fake, on a new port
    };
    for (const auto& arguments : others) {
        const ChildResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr("syncs \"http://127.0.0.1:1/A;classification=top\""));
    }
    HostState read("", "");
    ASSERT_EQ(LoadState(read), HostState::Loaded::Read);
    EXPECT_EQ(read.Root().map->Str(u"Mark"), u"kept");
}

// A run in a folder inside another's destination, or holding one, would take that one's files
// for its own: refused before it makes or changes anything.
TEST_F(HostProgramTest, NestedDestinationsAreRefused) {
    const std::string outer = folder_.File("outer");
    const std::string held = folder_.File("holder/a/held");
    for (const std::string& path : {outer, held}) {
        std::filesystem::create_directories(path);
        std::string error;
        ASSERT_TRUE(HostState("http://127.0.0.1:1/A", "classification=top").Save(path, error))
            << error;
    }
    std::filesystem::create_directory(outer + "/Sub");
    std::filesystem::create_directory_symlink(outer + "/Sub", folder_.File("alias"));
    const std::set<std::string> outerNames = testsupport::NamesIn(outer);
    const struct {
        std::string destination;
        std::string error;
    } cases[] = {
        {outer + "/Sub/inner", " lies inside " + outer + ", the destination of another state"},
        {folder_.File("alias/inner"), " lies inside " + outer + ","},
        {folder_.File("holder"), " holds " + held + ", the destination of another state"},
    };
    for (const auto& entry : cases) {
        const ChildResult result =
            Run({"--service-url", "http://127.0.0.1:1/A", entry.destination});
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr(entry.destination + entry.error)) << result.err;
    }
    EXPECT_EQ(testsupport::NamesIn(outer), outerNames);
    EXPECT_TRUE(testsupport::NamesIn(outer + "/Sub").empty());
    EXPECT_EQ(testsupport::NamesIn(folder_.File("holder")), std::set<std::string>{"a"});
}

TEST_F(HostProgramTest, ADamagedStateIsRefused) {
    std::filesystem::create_directories(destination_);
    std::ofstream(destination_ + "/" + std::string(HostState::kFileName)) << "{\"format\": 1,";
    const ChildResult result = Run({"--service-url", "http://127.0.0.1:1/A", destination_});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.err, HasSubstr("is damaged"));
}

// A first run that reaches no service keeps nothing (the folder it made goes too), so that a
// run with the right URL is a first run.
TEST_F(HostProgramTest, AnUnreachableServiceFailsTheRunAndKeepsNothing) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/HPRMServiceAPI";
    const ChildResult result = Run({"--service-url", url, destination_});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("FAILED"));
    EXPECT_THAT(result.out, Not(HasSubstr("leak check")));
    EXPECT_THAT(result.out, HasSubstr("summary: "));
    EXPECT_FALSE(std::filesystem::exists(destination_));
}

// Only a missing state means a first run: one that cannot be read stops the run before it
// touches anything, and says what to do.
TEST_F(HostProgramTest, AStateThatCannotBeReadStopsTheRun) {
    const std::string path = destination_ + "/" + std::string(HostState::kFileName);
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(path); }},
        {"a link to itself", [&] { std::filesystem::create_symlink(path, path); }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        std::filesystem::remove_all(destination_);
        std::filesystem::create_directories(destination_);
        entry.make();
        const ChildResult result = Run({"--service-url", "http://127.0.0.1:1/A", destination_});
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr(path + " cannot be read ("));
        EXPECT_THAT(result.err, HasSubstr("\"A damaged state\" in the README"));
        EXPECT_EQ(testsupport::NamesIn(destination_),
                  std::set<std::string>{std::string(HostState::kFileName)});
    }
}

// A FIFO at the state's or the journal's name is refused at once, not waited on.
TEST_F(HostProgramTest, AFifoAtTheStateOrJournalIsRefusedAtOnce) {
    const struct {
        std::string name;
        bool saved;  // a state stands beside it
    } cases[] = {
        {std::string(HostState::kFileName), false},
        {".kivo-sync-host.journal", true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        std::filesystem::remove_all(destination_);
        std::filesystem::create_directories(destination_);
        std::string error;
        if (entry.saved) {
            ASSERT_TRUE(
                HostState("http://127.0.0.1:1/A", "classification=top").Save(destination_, error))
                << error;
        }
        const std::string fifo = destination_ + "/" + entry.name;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const ChildResult result =
            Run({"--service-url", "http://127.0.0.1:1/A", destination_}, {}, 30);
        EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
        EXPECT_THAT(result.err, HasSubstr(fifo + ": not a file"));
    }
}

TEST_F(HostProgramTest, NoMessageShowsAPassword) {
    std::filesystem::create_directories(destination_);
    std::string error;
    HostState held("http://dana:secret@127.0.0.1:1/A", "classification=top");
    ASSERT_TRUE(held.Save(destination_, error)) << error;
    const struct {
        std::vector<std::string> arguments;
        const char* shown;
    } cases[] = {
        {{"--bogus=http://dana:secret@host/", destination_},
         "unknown option --bogus=http://[redacted]@host/"},
        {{"--bogus=http://dana:se#cret@host/", destination_},
         "unknown option --bogus=http://[redacted]@host/"},
        {{"--service-url", "http://dana:se/cret@127.0.0.1:1/A", destination_},
         "--service-url needs a URL with a host"},
        {{"--service-url", "http://dana:secret@127.0.0.1:1/B", destination_},
         "syncs \"http://127.0.0.1:1/A;classification=top\", not "
         "\"http://[redacted]@127.0.0.1:1/B;classification=top\""},
        {{"--service-url", "http://dana:secret@127.0.0.1:" + std::to_string(ClosedPort()) + "/A",
          folder_.File("other")},
         "summary: "},
    };
    for (const auto& entry : cases) {
        const ChildResult result = Run(entry.arguments);
        EXPECT_THAT(result.out + result.err, HasSubstr(entry.shown));
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("secret")));
    }
}

}  // namespace
