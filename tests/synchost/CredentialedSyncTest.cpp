// Whole syncs against a service URL that carries a user and a password, of a server that asks
// every request, downloads included, to sign in with them: everything comes down, a new
// password (or none) keeps the folder as it is, and the password reaches no log line, nothing
// printed, no file the program keeps and no core file, whatever the URL's form and whoever
// started logging.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <json/json.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hostapi/PropertyNames.h"
#include "platform/text/CodePage.h"
#include "synchost/HostLogging.h"
#include "synchost/HostState.h"
#include "synchost/LocalNames.h"
#include "synchost/ServicePassword.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::ScriptedHttpReply;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::ChildResult;

constexpr char kUser[] = "dana";

class CredentialedSync : public testsupport::EndToEndSync {
protected:
    // The service URL with "`userInfo`@" in it and `tail` after it.
    std::string UrlWith(const std::string& userInfo, const std::string& tail = "") const {
        std::string url = service_.BaseUrl() + tail;
        return url.insert(url.find("://") + 3, userInfo + "@");
    }
    ChildResult SyncWith(const std::string& url, const std::string& destination,
                         const testsupport::ChildEnvironmentChanges& more = {}) const {
        testsupport::ChildEnvironmentChanges environment = Environment();
        environment.insert(more.begin(), more.end());
        return testsupport::RunChild(LS_HOST_PROGRAM, {"--service-url", url, destination},
                                     environment);
    }
    ChildResult SyncWith(const std::string& url) const { return SyncWith(url, destination_); }

    // Every log switch on, in the library's log ("docs/KIVO Logs").
    void LogEverything() const {
        testsupport::WriteFileBytes(
            folder_.File("hkcu.reg"),
            testsupport::UserSettings(
                {"\"KIVO.Log.Error\"=dword:00000001", "\"KIVO.Log.Diag\"=dword:00000001",
                 "\"KIVO.Log.Perf\"=dword:00000001", "\"KIVO.Log.WebServiceResp\"=dword:00000001",
                 "\"KIVO.Log.WebContentTextResp\"=dword:00000001"}));
    }

    // Every file below `folder` that holds one of `secrets`.
    static std::vector<std::string> FilesHolding(const std::string& folder,
                                                 const std::vector<std::string>& secrets) {
        std::vector<std::string> found;
        for (const auto& [name, bytes] : testsupport::FilesBelow(folder)) {
            for (const std::string& secret : secrets) {
                if (bytes.find(secret) != std::string::npos) {
                    found.push_back(name + " holds " + secret);
                }
            }
        }
        return found;
    }
};

// Whatever the user-info holds (an empty user, a raw "@" in the password), each request signs
// in with what the one reading of it finds.
TEST_F(CredentialedSync, EveryRequestSignsInDownloadsIncluded) {
    const struct {
        const char* user;
        const char* password;
        const char* userInfo;
    } forms[] = {
        {kUser, "pa55word", "dana:pa55word"},
        {"", "pa55word", ":pa55word"},
        {kUser, "p@ss9", "dana:p@ss9"},
        {"", "", ":"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.userInfo);
        service_.RequireBasicSignIn(form.user, form.password);
        service_.ClearRequests();
        const std::string destination = folder_.File(std::string("dest ") + form.userInfo);
        const ChildResult run = SyncWith(UrlWith(form.userInfo), destination);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree())
            << run.out;
        EXPECT_EQ(RequestsTo("GET", "/file/document").size(), SeedTree().size());
        EXPECT_GT(service_.RefusedSignIns(), 0) << "the server asked, and was answered";
    }
}

// The forms a URL and its password take (the library keeps the URL trimmed and "%3B"
// unescaped): neither a run killed half-way nor a whole one keeps the password in any file.
TEST_F(CredentialedSync, NoFileKeepsThePasswordWhateverTheUrlsForm) {
    const struct {
        const char* userInfo;  // as given
        const char* password;  // as signed in with
        const char* tail;
    } forms[] = {
        {"dana:pa55word", "pa55word", "/"}, {"dana:pa%3Bss", "pa;ss", ""},
        {"dana:se;mi", "se;mi", ""},  // as typed: the main folder's location escapes it
        {"dana:it's", "it's", ""},          {"dana:{brace}", "{brace}", "/"},
        {"dana:p@ss9", "p@ss9", "/"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.userInfo);
        service_.RequireBasicSignIn(kUser, form.password);
        const std::string destination = folder_.File(std::string("dest-") + form.password);
        const std::string url = UrlWith(form.userInfo, form.tail);
        const std::vector<std::string> secrets = {form.password, form.userInfo};
        // The fourth document read hangs half-way, and the run is killed there.
        service_.ClearRequests();
        service_.Fail("ReadDocument", FakeFailure{.times = 3});
        service_.Fail("ReadDocument",
                      FakeFailure{.ending = ScriptedHttpReply::Ending::StallMidBody});
        {
            testsupport::ChildEnvironmentChanges environment = Environment();
            testsupport::StartedChild killed(LS_HOST_PROGRAM, {"--service-url", url, destination},
                                             environment);
            ASSERT_TRUE(AwaitRequests("ReadDocument", 4));
            killed.Signal(SIGKILL);
            const ChildResult result = killed.Wait();
            EXPECT_THAT(result.out, Not(HasSubstr(form.password)));
        }
        EXPECT_TRUE(fs::exists(destination + "/.kivo-sync-host.journal"));
        EXPECT_THAT(FilesHolding(destination, secrets), IsEmpty());

        const ChildResult run = SyncWith(url, destination);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_THAT(run.out + run.err, Not(HasSubstr(form.password)));
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree());
        EXPECT_THAT(FilesHolding(destination, secrets), IsEmpty());
    }
}

// A password given apart from the command line, whatever its characters, signs in as the URL's
// user, and reaches no file the program keeps, no log line and nothing printed.
TEST_F(CredentialedSync, APasswordGivenApartSignsInAndIsKeptNowhere) {
    LogEverything();
    constexpr char kPassword[] = "p@ss:w;rd%41{x} \xc3\xa9";
    const std::string file = folder_.Write("password", std::string(kPassword) + "\nnext line\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        const char* what;
        std::vector<std::string> options;
        testsupport::ChildEnvironmentChanges environment;
    } ways[] = {
        {"the variable", {}, {{synchost::kServicePasswordVariable, kPassword}}},
        {"a file", {"--password-file", file}, {}},
    };
    service_.RequireBasicSignIn(kUser, kPassword);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const std::string destination = folder_.File(std::string("dest ") + way.what);
        std::vector<std::string> arguments = {"--service-url", UrlWith(kUser)};
        arguments.insert(arguments.end(), way.options.begin(), way.options.end());
        arguments.push_back(destination);
        testsupport::ChildEnvironmentChanges environment = Environment();
        environment.insert(way.environment.begin(), way.environment.end());
        service_.ClearRequests();
        const ChildResult run = testsupport::RunChild(LS_HOST_PROGRAM, arguments, environment);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree())
            << run.out;
        EXPECT_EQ(RequestsTo("GET", "/file/document").size(), SeedTree().size());
        EXPECT_THAT(run.out + run.err, Not(HasSubstr(kPassword)));
        EXPECT_THAT(FilesHolding(destination, {kPassword, "w;rd"}), IsEmpty());
        EXPECT_THAT(FilesHolding(folder_.File("docs"), {kPassword, "w;rd", "w%3Brd"}), IsEmpty());
    }
    EXPECT_FALSE(testsupport::FilesBelow(folder_.File("docs")).empty()) << "the runs were logged";
}

// The null-separated arguments of the running process `pid`.
std::string CommandLineOf(pid_t pid) {
    return testsupport::FileBytes("/proc/" + std::to_string(pid) + "/cmdline");
}

// A password typed in the URL, in either form of the option, is gone from the program's command
// line while it runs.
TEST_F(CredentialedSync, ThePasswordInTheUrlLeavesTheCommandLine) {
    constexpr char kPassword[] = "typed-secret";
    service_.RequireBasicSignIn(kUser, kPassword);
    const std::string url = UrlWith(std::string(kUser) + ":" + kPassword);
    const std::vector<std::string> forms[] = {
        {"--service-url", url},
        {"--service-url=" + url},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.front());
        const std::string destination = folder_.File("dest " + std::to_string(form.size()));
        std::vector<std::string> arguments = form;
        arguments.push_back(destination);
        service_.ClearRequests();
        // The first document's read is held while the command line is read.
        service_.Fail("ReadDocument", FakeFailure{.delay = std::chrono::seconds(2)});
        testsupport::StartedChild run(LS_HOST_PROGRAM, arguments, Environment());
        ASSERT_TRUE(AwaitRequests("ReadDocument", 1));
        const std::string commandLine = CommandLineOf(run.Pid());
        EXPECT_THAT(commandLine, Not(HasSubstr(kPassword)));
        EXPECT_THAT(commandLine, HasSubstr(destination)) << "the running program's own";
        const ChildResult result = run.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree());
    }
}

// The arguments of /usr/bin/env that run `command` in the folder `current` with core files
// allowed as far as the system lets a user allow them.
std::vector<std::string> DumpingCore(const std::string& current,
                                     const std::vector<std::string>& command) {
    std::vector<std::string> arguments = {
        "-C", current, "/bin/sh", "-c", "ulimit -S -c \"$(ulimit -H -c)\" && exec \"$@\"", "sh"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

// The password is in the program's memory while it runs, whichever way it was given, and a
// core file would keep it (one written in DEST would even go up as a document). The program is
// not dumpable: a signal that dumps core writes none, whatever the core limit.
TEST_F(CredentialedSync, TheProgramHoldingThePasswordWritesNoCore) {
    const std::string controlFolder = folder_.File("control");
    const std::string current = folder_.File("current");
    fs::create_directories(controlFolder);
    fs::create_directories(current);
    {
        testsupport::StartedChild control("/usr/bin/env",
                                          DumpingCore(controlFolder, {"/bin/sleep", "60"}));
        // Signalled once it is the program itself, not the shell before it.
        const std::string image = "/proc/" + std::to_string(control.Pid()) + "/exe";
        std::error_code error;
        for (int wait = 0; wait < 500 && fs::read_symlink(image, error).filename() != "sleep";
             ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        control.Signal(SIGQUIT);
        if (!control.Wait().coreDumped) {
            GTEST_SKIP() << "this system writes no core file for a process of this user";
        }
    }
    constexpr char kPassword[] = "held-secret";
    service_.RequireBasicSignIn(kUser, kPassword);
    // The first document's read is held while the program is signalled.
    service_.Fail("ReadDocument", FakeFailure{.delay = std::chrono::seconds(5)});
    testsupport::ChildEnvironmentChanges environment = Environment();
    environment[synchost::kServicePasswordVariable] = kPassword;
    // With the sanitizers too, whose runtime would otherwise write none.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] =
        (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
        "disable_coredump=0";
    testsupport::StartedChild run(
        "/usr/bin/env",
        DumpingCore(current, {LS_HOST_PROGRAM, "--service-url", UrlWith(kUser), destination_}),
        environment);
    ASSERT_TRUE(AwaitRequests("ReadDocument", 1));
    run.Signal(SIGQUIT);
    const ChildResult result = run.Wait();
    EXPECT_EQ(result.signal, SIGQUIT);
    EXPECT_FALSE(result.coreDumped);
    EXPECT_THAT(testsupport::NamesIn(current), IsEmpty());
}

// A folder's identity leaves the user-info out: a new password, and then none, find every
// folder and document where it is.
TEST_F(CredentialedSync, ANewPasswordOrNoneKeepsTheFolderAsItIs) {
    service_.RequireBasicSignIn(kUser, "old-secret");
    ASSERT_EQ(SyncWith(UrlWith("dana:old-secret")).exitCode, 0);
    const struct {
        bool signIn;
        const char* user;
        const char* password;
        std::string url;
    } runs[] = {
        {true, kUser, "new-secret", UrlWith("dana:new-secret")},
        {false, "", "", service_.BaseUrl()},
        {true, kUser, "old-secret", UrlWith("dana:old-secret")},
    };
    for (const auto& next : runs) {
        SCOPED_TRACE(next.url);
        if (next.signIn) {
            service_.RequireBasicSignIn(next.user, next.password);
        } else {
            service_.RequireNoSignIn();
        }
        service_.ClearRequests();
        const ChildResult run = SyncWith(next.url);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_THAT(DownloadedPaths(run.out), IsEmpty()) << run.out;
        EXPECT_THAT(RequestsTo("GET", "/file/document"), IsEmpty());
        EXPECT_EQ(LocalTree(), SeedTree()) << run.out;
    }
}

// `json` with the "UniqueId" of every folder below its root made another, as an earlier
// version hashed it (with the user-info of the service URL in its location).
void GiveFoldersEarlierIds(Json::Value& folder) {
    for (Json::Value& child : folder["folders"]) {
        Json::Value& id = child["map"]["values"]["UniqueId"]["text"];
        id = "{earlier}" + id.asString();
        GiveFoldersEarlierIds(child);
    }
}

// A folder synced before identities left out the user-info is still known by its location.
TEST_F(CredentialedSync, AFolderSyncedBeforeKeepsItsPlace) {
    service_.RequireBasicSignIn(kUser, "pa55word");
    const std::string url = UrlWith("dana:pa55word");
    ASSERT_EQ(SyncWith(url).exitCode, 0);
    const std::string statePath = destination_ + "/.kivo-sync-host.json";
    Json::Value state;
    ASSERT_TRUE(Json::Reader().parse(testsupport::FileBytes(statePath), state));
    GiveFoldersEarlierIds(state["root"]);
    testsupport::WriteFileBytes(statePath, Json::StyledWriter().write(state));
    service_.ClearRequests();

    const ChildResult run = SyncWith(url);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(DownloadedPaths(run.out), IsEmpty()) << run.out;
    EXPECT_EQ(LocalTree(), SeedTree()) << run.out;
}

// Every log switch on, in the library's own log and in a host's that started glog before the
// library loaded: no line carries the password, and nothing goes to standard error.
TEST_F(CredentialedSync, ThePasswordIsNeitherLoggedNorPrinted) {
    LogEverything();
    constexpr char kPassword[] = "pa'ss{word}";
    service_.RequireBasicSignIn(kUser, kPassword);
    const std::string url = UrlWith(std::string(kUser) + ":" + kPassword);
    const struct {
        const char* name;
        testsupport::ChildEnvironmentChanges environment;
        std::string logs;
    } hosts[] = {
        {"the library's log", {}, folder_.File("docs/KIVO Logs")},
        {"the host's log",
         {{synchost::HostLogging::kFolderVariable, folder_.File("host-logs")}, {"GLOG_v", "1"}},
         folder_.File("host-logs")},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        fs::create_directories(host.logs);
        const std::string destination = folder_.File(std::string("dest ") + host.name);
        // The first pass brings the seed down; the second sends a new document up.
        const ChildResult pass = SyncWith(url, destination, host.environment);
        ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
        testsupport::WriteFileBytes(
            destination + "/" + testsupport::kProject + "/Note in " + host.name + ".txt", "Mine\n");
        const ChildResult second = SyncWith(url, destination, host.environment);
        ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
        EXPECT_THAT(second.out, HasSubstr("uploaded new "));
        for (const ChildResult* run : {&pass, &second}) {
            EXPECT_THAT(run->out, Not(HasSubstr(kPassword)));
            EXPECT_EQ(run->err, "");
        }
        int lines = 0;
        for (const auto& log : fs::directory_iterator(host.logs)) {
            std::ifstream in(log.path());
            for (std::string line; std::getline(in, line); ++lines) {
                EXPECT_THAT(line, Not(HasSubstr(kPassword)));
            }
        }
        EXPECT_GT(lines, 100) << "every switch on: the passes are logged";
    }
}

// A password typed with a raw "#", "?" or "/" leaves a URL with no user-info: the run is
// refused before it keeps, logs or shows it, and the URL with the character escaped then syncs
// that folder. A raw "@" is read as part of the password, the host after the last one.
TEST_F(CredentialedSync, ARawPasswordIsKeptNowhereAndItsEscapedFormSyncsTheFolder) {
    LogEverything();
    const struct {
        const char* password;
        const char* escaped;
        bool refused;
    } forms[] = {
        {"h#sh9", "h%23sh9", true},
        {"wh?t9", "wh%3Ft9", true},
        {"sl/sh9", "sl%2Fsh9", true},
        {"p@ss9", "p%40ss9", false},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.password);
        service_.RequireBasicSignIn(kUser, form.password);
        const std::string destination = folder_.File(std::string("dest ") + form.escaped);
        const std::vector<std::string> secrets = {form.password, form.escaped};
        const ChildResult raw =
            SyncWith(UrlWith(std::string("dana:") + form.password), destination);
        if (form.refused) {
            EXPECT_EQ(raw.exitCode, 2) << raw.out << raw.err;
            EXPECT_THAT(raw.err, HasSubstr("--service-url needs a URL with a host"));
            EXPECT_FALSE(fs::exists(destination));
        } else {
            EXPECT_EQ(raw.exitCode, 0) << raw.out << raw.err;
        }
        const ChildResult escaped =
            SyncWith(UrlWith(std::string("dana:") + form.escaped), destination);
        EXPECT_EQ(escaped.exitCode, 0) << escaped.out << escaped.err;
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree());
        for (const ChildResult* run : {&raw, &escaped}) {
            for (const std::string& secret : secrets) {
                EXPECT_THAT(run->out + run->err, Not(HasSubstr(secret)));
            }
        }
        EXPECT_THAT(FilesHolding(destination, secrets), IsEmpty());
        EXPECT_THAT(FilesHolding(folder_.File("docs"), secrets), IsEmpty());
    }
    EXPECT_FALSE(testsupport::FilesBelow(folder_.File("docs")).empty()) << "the runs were logged";
}

// A folder whose state an earlier version wrote with such a URL, password and all: a run of
// another service is refused without showing it, and the escaped URL syncs the folder and
// leaves the password out of its files.
TEST_F(CredentialedSync, AStateThatKeptARawPasswordTakesItsEscapedForm) {
    const std::string raw = UrlWith("dana:h#sh9", "/");
    fs::create_directories(destination_);
    synchost::HostState earlier(raw, "classification=top");
    earlier.Root().map->SetStr(PropertyNames::KIVOWebServiceURL, platform::Utf8ToUtf16(raw));
    std::string error;
    ASSERT_TRUE(earlier.Save(destination_, error)) << error;
    ASSERT_THAT(FilesHolding(destination_, {"h#sh9"}), Not(IsEmpty()));

    const ChildResult other = SyncWith("http://127.0.0.1:1/other");
    EXPECT_EQ(other.exitCode, 2) << other.out << other.err;
    EXPECT_THAT(other.err, HasSubstr(" syncs \"http://"));
    EXPECT_THAT(other.out + other.err, Not(HasSubstr("h#sh9")));

    service_.RequireBasicSignIn(kUser, "h#sh9");
    const ChildResult run = SyncWith(UrlWith("dana:h%23sh9", "/"));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LocalTree(), SeedTree()) << run.out;
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("h#sh9")));
    EXPECT_THAT(FilesHolding(destination_, {"h#sh9", "h%23sh9"}), IsEmpty());
}

}  // namespace
