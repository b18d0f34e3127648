// A whole sync against a service URL that carries a user and a password, with every log
// switch on: the password reaches no log line, nothing printed and no file the program keeps.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceDemo.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

constexpr char kPassword[] = "pa55word";

TEST(CredentialedSync, ThePasswordIsNeitherLoggedNorPrinted) {
    testsupport::FakeServiceApi service;
    testsupport::SeedDemo(*service.Model());
    testsupport::TempDirectory folder;
    testsupport::WriteFileBytes(
        folder.File("hkcu.reg"),
        testsupport::UserSettings(
            {"\"KIVO.Log.Error\"=dword:00000001", "\"KIVO.Log.Diag\"=dword:00000001",
             "\"KIVO.Log.Perf\"=dword:00000001", "\"KIVO.Log.WebServiceResp\"=dword:00000001",
             "\"KIVO.Log.WebContentTextResp\"=dword:00000001"}));
    std::string url = service.BaseUrl();
    url.insert(url.find("://") + 3, std::string("user:") + kPassword + "@");
    const std::string destination = folder.File("dest");
    const auto sync = [&] {
        return testsupport::RunChild(LS_HOST_PROGRAM, {"--service-url", url, destination},
                                     {{"LS_REGISTRY_HKCU", folder.File("hkcu.reg")},
                                      {"LS_REGISTRY_HKLM", folder.File("hklm.reg")},
                                      {"XDG_DOCUMENTS_DIR", folder.File("docs")},
                                      {"LS_SYSTEM_DIR", std::nullopt}});
    };
    // The first pass brings the seed down; the second sends a new document up.
    const testsupport::ChildResult pass = sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    testsupport::WriteFileBytes(destination + "/Demo/Project A [PA-1]/Local note.txt", "Mine\n");
    const testsupport::ChildResult second = sync();
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_THAT(second.out, HasSubstr("uploaded new "));

    for (const testsupport::ChildResult* run : {&pass, &second}) {
        EXPECT_EQ(run->out.find(kPassword), std::string::npos) << run->out;
        EXPECT_EQ(run->err, "");
    }
    const std::string state = testsupport::FileBytes(destination + "/.kivo-sync-host.json");
    EXPECT_EQ(state.find(kPassword), std::string::npos) << "the state keeps no password";
    int lines = 0;
    for (const auto& log : fs::directory_iterator(folder.File("docs/KIVO Logs"))) {
        std::ifstream in(log.path());
        for (std::string line; std::getline(in, line); ++lines) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
        }
    }
    EXPECT_GT(lines, 100) << "every switch on: the passes are logged";
}

}  // namespace
