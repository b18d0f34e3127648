// Whole syncs: the stand-in host program, run as a child, against the fake ServiceAPI of this
// test process, with settings of its own (incremental listing only, pages of 2) and a fixed
// time zone.
//
// DISABLED until the filter lists classifications and containers and moves documents both
// ways (its listing, download, upload, delete and field-set hooks): a whole sync cannot pass
// before. Remove the DISABLED_ prefix of the suite name then.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/program/HostState.h"
#include "host/program/LocalNames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/serviceapi/FakeServiceApi.h"
#include "tests/support/serviceapi/FakeServiceDemo.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;
using testsupport::ChildResult;
using testsupport::FakeDemo;
using testsupport::FakeServiceRequest;

// Relative path -> bytes.
using Tree = std::map<std::string, std::string>;

// The files below `folder` (the host's own left out).
Tree LocalTree(const std::string& folder) {
    return testsupport::FilesBelow(folder, synchost::IsHostFileName);
}

class DISABLED_EndToEndSync : public testing::Test {
protected:
    DISABLED_EndToEndSync() {
        testsupport::WriteFileBytes(
            folder_.File("hkcu.reg"),
            testsupport::UserSettings({"\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001",
                                       "\"HPRMSync.PageSize\"=dword:00000002"}));
    }

    ChildResult Run(std::vector<std::string> arguments) {
        return testsupport::RunChild(LS_HOST_PROGRAM, arguments,
                                     {{"LS_REGISTRY_HKCU", folder_.File("hkcu.reg")},
                                      {"LS_REGISTRY_HKLM", folder_.File("hklm.reg")},
                                      {"XDG_DOCUMENTS_DIR", folder_.File("docs")},
                                      {"TZ", "Europe/London"},
                                      {"LS_SYSTEM_DIR", std::nullopt}});
    }
    ChildResult Sync() { return Run({"--service-url", service_.BaseUrl(), destination_}); }

    // Where the seed's documents land, with their bytes.
    Tree SeedTree() const {
        const std::string project = "Demo/Project A/";
        return {{project + "Plan.txt", demo_.contents.at(demo_.documents[0])},
                {project + "Budget.csv", demo_.contents.at(demo_.documents[1])},
                {project + "Minutes.md", demo_.contents.at(demo_.documents[2])},
                {project + "Contacts.txt", demo_.contents.at(demo_.documents[3])},
                {project + "Drafts/Draft.txt", demo_.contents.at(demo_.documents[4])}};
    }

    std::vector<FakeServiceRequest> RequestsTo(const std::string& method,
                                               const std::string& pathEnd) const {
        std::vector<FakeServiceRequest> found;
        for (const FakeServiceRequest& request : service_.Requests()) {
            if (request.method == method && request.path.ends_with(pathEnd)) {
                found.push_back(request);
            }
        }
        return found;
    }

    testsupport::FakeServiceApi service_;
    FakeDemo demo_ = testsupport::SeedDemo(*service_.Model());
    testsupport::TempDirectory folder_;
    const std::string destination_ = folder_.File("dest");
};

TEST_F(DISABLED_EndToEndSync, TwoPassesBringChangesBothWays) {
    ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_EQ(LocalTree(destination_), SeedTree());
    // Five children of "Project A" in pages of 2.
    EXPECT_THAT(pass.out, HasSubstr("folder Demo/Project A (round 3)"));

    const std::int64_t plan = demo_.documents[0];
    const std::int64_t budget = demo_.documents[1];
    const std::int64_t minutes = demo_.documents[2];
    const std::int64_t contacts = demo_.documents[3];
    std::int64_t agenda = 0;
    {
        auto model = service_.Model();
        testsupport::ReviseDemoDocument(*model, demo_, plan, "Plan, second revision\n");
        agenda = testsupport::AddDemoDocument(*model, demo_, demo_.projectA, "Agenda", "txt",
                                              "1. Welcome\n2. Budget\n");
        testsupport::RemoveDemoRecord(*model, demo_, budget);
    }
    const fs::path project = fs::path(destination_) / "Demo" / "Project A";
    const std::string note = "A note written here \xE2\x9C\x93\r\n\0with a NUL"s;
    testsupport::WriteFileBytes((project / "Local note.txt").string(), note);
    fs::remove(project / "Minutes.md");
    const std::string edited =
        testsupport::FileBytes((project / "Contacts.txt").string()) + "Eli <eli@example.org>\n";
    testsupport::WriteFileBytes((project / "Contacts.txt").string(), edited);
    service_.ClearRequests();

    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    // The container is listed incrementally.
    const std::string container = "container:" + std::to_string(demo_.projectA);
    bool incremental = false;
    for (const FakeServiceRequest& search : RequestsTo("GET", "/Record")) {
        const std::string query = search.Query("q");
        incremental |=
            query.starts_with(container) && query.find(" and updated>=") != std::string::npos;
    }
    EXPECT_TRUE(incremental);
    // Only the changed and the new document are fetched.
    std::vector<std::string> fetched;
    for (const FakeServiceRequest& download : RequestsTo("GET", "/file/document")) {
        fetched.push_back(download.path);
    }
    EXPECT_THAT(fetched, testing::UnorderedElementsAre(
                             HasSubstr("/Record/" + std::to_string(plan) + "/"),
                             HasSubstr("/Record/" + std::to_string(agenda) + "/")));
    // The new file went up whole into its container; the edit went up as a revision of its
    // record; the deleted file's record is gone.
    const std::vector<FakeServiceRequest> uploads = RequestsTo("POST", "/Record");
    const auto carries = [&](const std::string& bytes) {
        return std::count_if(uploads.begin(), uploads.end(), [&](const FakeServiceRequest& post) {
            return post.body.find(bytes) != std::string::npos;
        });
    };
    EXPECT_EQ(carries(note), 1);
    EXPECT_EQ(carries(edited), 1);
    {
        auto model = service_.Model();
        EXPECT_FALSE(model->records.contains(minutes));
        const auto created =
            std::find_if(model->records.begin(), model->records.end(),
                         [](const auto& entry) { return entry.second.title == "Local note"; });
        ASSERT_NE(created, model->records.end());
        EXPECT_EQ(created->second.container, demo_.projectA);
        EXPECT_TRUE(model->records.contains(contacts));
    }
    // Locally: the new revision and the new document arrived, the removed one went.
    Tree expected = SeedTree();
    expected.erase("Demo/Project A/Budget.csv");
    expected.erase("Demo/Project A/Minutes.md");
    expected["Demo/Project A/Plan.txt"] = "Plan, second revision\n";
    expected["Demo/Project A/Agenda.txt"] = "1. Welcome\n2. Budget\n";
    expected["Demo/Project A/Contacts.txt"] = edited;
    expected["Demo/Project A/Local note.txt"] = note;
    EXPECT_EQ(LocalTree(destination_), expected);
}

TEST_F(DISABLED_EndToEndSync, TheDefaultRunSyncsItsOwnSeedIntoAnEmptyFolder) {
    const ChildResult run = Run({destination_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("serving a seeded fake ServiceAPI at http://127.0.0.1:"));
    EXPECT_EQ(LocalTree(destination_), SeedTree());
}

TEST_F(DISABLED_EndToEndSync, ARecordTitledToClimbOutLandsInsideTheFolder) {
    testsupport::AddDemoDocument(*service_.Model(), demo_, demo_.projectA, "../x", "txt", "out?");
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_EQ(testsupport::FileBytes(destination_ + "/Demo/Project A/.._x.txt"), "out?");
    EXPECT_FALSE(fs::exists(fs::path(destination_) / "Demo/x.txt"));
    EXPECT_FALSE(fs::exists(fs::path(folder_.Path()) / "x.txt"));
}

}  // namespace
