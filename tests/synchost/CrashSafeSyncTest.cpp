// Runs that stop at any moment, and runs at the same time: a run killed half-way, run again,
// makes nothing twice here or on the server; copies already where records land are taken up;
// one run at a time holds a destination.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "synchost/HostState.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fakeservice::FakeFailure;
using fakeservice::ScriptedHttpReply;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;
using testsupport::Tree;

class CrashSafeSync : public EndToEndSync {
protected:
    // A sync killed right after it moved its first download into place, before its journal
    // kept it.
    ChildResult SyncKilledAfterFirstDownload() const {
        return SyncWithShim({{"LS_TORTURE_KILL_AFTER_DOWNLOAD", "1"}});
    }

    // The record `uri`, changed on the server since the last run, is the first download of the
    // next one, which is killed right after it moved the download to `path`; the record is
    // revised there again. The run after takes the copy up as the revision it holds, and brings
    // the new one down over it: no conflict, no second record or copy, and a quiet pass after.
    void ExpectAKilledDownloadTakenUp(std::int64_t uri, const std::string& path) {
        const ChildResult killed = SyncKilledAfterFirstDownload();
        ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
        ASSERT_EQ(testsupport::FileBytes(destination_ + "/" + path),
                  service_.Model()->records.at(uri).document.value());
        fakeservice::ReviseDemoDocument(*service_.Model(), uri, "revised there again\n");
        service_.ClearRequests();

        const ChildResult again = Sync();
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        EXPECT_THAT(again.out, Not(HasSubstr("conflict ("))) << again.out;
        EXPECT_THAT(DownloadedPaths(again.out), testing::ElementsAre(path)) << again.out;
        EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty()) << again.out;
        EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + path), "revised there again\n");

        service_.ClearRequests();
        const ChildResult quiet = Sync();
        ASSERT_EQ(quiet.exitCode, 0) << quiet.out << quiet.err;
        EXPECT_THAT(DownloadedPaths(quiet.out), IsEmpty()) << quiet.out;
        EXPECT_THAT(quiet.out, Not(HasSubstr("conflict ("))) << quiet.out;
        EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty()) << quiet.out;
    }
};

// The host's own files left in the folders below `folder` but its state and journal.
std::vector<std::string> LeftOvers(const std::string& folder) {
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (synchost::IsHostFileName(name) && name != synchost::HostState::kFileName &&
            name != ".kivo-sync-host.journal") {
            left.push_back(entry.path().string());
        }
    }
    return left;
}

TEST_F(CrashSafeSync, ARunKilledInADownloadMakesNothingTwiceWhenRunAgain) {
    // The fourth document read (in "Project A", after three of its documents) hangs half-way.
    service_.Fail("ReadDocument", FakeFailure{.times = 3});
    service_.Fail("ReadDocument", FakeFailure{.ending = ScriptedHttpReply::Ending::StallMidBody});
    {
        const auto killed = StartSync();
        ASSERT_TRUE(AwaitRequests("ReadDocument", 4));
        killed->Signal(SIGKILL);
        EXPECT_EQ(killed->Wait().exitCode, -1);
    }
    service_.ClearRequests();

    const ChildResult again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(LocalTree(), SeedTree());
    EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty());
    // What the killed run finished stays done: only the rest is read and comes down.
    EXPECT_EQ(RequestsTo("GET", "/file/document").size(), 2u);
    EXPECT_EQ(DownloadedPaths(again.out).size(), 2u) << again.out;
    EXPECT_THAT(LeftOvers(destination_), IsEmpty());
}

// Until its first save a run holds only its claim: killed then, the next run is a first run.
// An emptied state (an editor, a restore of an empty backup) is no claim: the run refuses it and
// makes nothing, where a first run would send the file changed here as a second record.
TEST_F(CrashSafeSync, AClaimStartsAFirstRunAndAnEmptiedStateIsRefused) {
    const std::string state = destination_ + "/" + std::string(synchost::HostState::kFileName);
    service_.Fail("Database", FakeFailure{.ending = ScriptedHttpReply::Ending::StallMidBody});
    {
        const auto killed = StartSync();
        ASSERT_TRUE(AwaitRequests("Database", 1));
        killed->Signal(SIGKILL);
        EXPECT_EQ(killed->Wait().exitCode, -1);
    }
    ASSERT_EQ(testsupport::FileBytes(state), synchost::HostState::kClaim);
    const ChildResult first = Sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    EXPECT_EQ(LocalTree(), SeedTree());

    testsupport::WriteFileBytes(destination_ + "/" + kProject + "/Plan.txt", "Changed here.\n");
    testsupport::WriteFileBytes(state, "");
    ASSERT_FALSE(fs::exists(destination_ + "/.kivo-sync-host.journal"));
    service_.ClearRequests();
    const ChildResult emptied = Sync();
    EXPECT_EQ(emptied.exitCode, 2) << emptied.out << emptied.err;
    EXPECT_THAT(emptied.err, HasSubstr(state + " is damaged (it is empty)"));
    EXPECT_THAT(service_.Requests(), IsEmpty());
    EXPECT_EQ(testsupport::FileBytes(state), "");
}

TEST_F(CrashSafeSync, ARefreshKilledAfterItsMoveThenRevisedThereComesDown) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::int64_t plan = demo_.documents.at(0);
    fakeservice::ReviseDemoDocument(*service_.Model(), plan, "revised there\n");
    const std::string path = std::string(kProject) + "/Plan.txt";
    ExpectAKilledDownloadTakenUp(plan, path);
    Tree expected = SeedTree();
    expected[path] = "revised there again\n";
    EXPECT_EQ(LocalTree(), expected);
}

// The same, the copy then away for a run whose download fails (moved aside here, the reads of
// documents failing): back with the bytes placed, it is still that revision's copy, and the
// revision made since comes down over it, no conflict.
TEST_F(CrashSafeSync, ARefreshKilledAfterItsMoveStaysKnownWhileItsCopyIsAway) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::int64_t plan = demo_.documents.at(0);
    fakeservice::ReviseDemoDocument(*service_.Model(), plan, "revised there\n");
    const ChildResult killed = SyncKilledAfterFirstDownload();
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    const std::string path = destination_ + "/" + kProject + "/Plan.txt";
    const std::string aside = folder_.File("Plan aside.txt");
    ASSERT_EQ(testsupport::FileBytes(path), "revised there\n");
    fs::rename(path, aside);
    service_.Fail("ReadDocument", FakeFailure{.status = 500, .times = 0});
    const ChildResult away = Sync();
    service_.ClearFailures();
    ASSERT_EQ(away.exitCode, 1) << away.out << away.err;
    fs::rename(aside, path);
    fakeservice::ReviseDemoDocument(*service_.Model(), plan, "revised there again\n");

    const ChildResult back = Sync();
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_THAT(back.out, Not(HasSubstr("conflict ("))) << back.out;
    EXPECT_EQ(testsupport::FileBytes(path), "revised there again\n") << back.out;
    EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty()) << back.out;
}

TEST_F(CrashSafeSync, ANewRecordsDownloadKilledAfterItsMoveThenRevisedThereComesDownOnce) {
    ASSERT_EQ(Sync().exitCode, 0);
    fakeservice::FakeDemo demo = demo_;
    const std::int64_t fresh =
        AddDemoDocument(*service_.Model(), demo, demo_.projectA, "Fresh", "txt", "fresh\n");
    const std::string path = std::string(kProject) + "/Fresh.txt";
    ExpectAKilledDownloadTakenUp(fresh, path);
    Tree expected = SeedTree();
    expected[path] = "revised there again\n";
    EXPECT_EQ(LocalTree(), expected);
}

// The same, the record then deleted on the server: the copy is this host's own, and goes as
// its record went; it is not sent as a new record.
TEST_F(CrashSafeSync, ANewRecordsDownloadKilledAfterItsMoveThenDeletedThereIsNotSent) {
    ASSERT_EQ(Sync().exitCode, 0);
    fakeservice::FakeDemo demo = demo_;
    const std::int64_t fresh =
        AddDemoDocument(*service_.Model(), demo, demo_.projectA, "Fresh", "txt", "fresh\n");
    const ChildResult killed = SyncKilledAfterFirstDownload();
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    fakeservice::RemoveDemoRecord(*service_.Model(), demo, fresh);
    service_.ClearRequests();

    const ChildResult again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty()) << again.out;
    EXPECT_EQ(LocalTree(), SeedTree()) << again.out;
}

TEST_F(CrashSafeSync, CopiesAlreadyWhereRecordsLandAreTakenUp) {
    ASSERT_EQ(Sync().exitCode, 0);
    // The state is gone, and one copy changed here since.
    fs::remove(destination_ + "/" + std::string(synchost::HostState::kFileName));
    const std::string project = destination_ + "/" + kProject;
    testsupport::WriteFileBytes(project + "/Plan.txt", "Changed here.\n");
    service_.ClearRequests();

    const ChildResult again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    const std::string in = std::string(kProject) + "/";
    EXPECT_THAT(ReportedPaths(again.out, "taken up (already here as the server has it) "),
                testing::UnorderedElementsAre(
                    "Demo", kProject, in + "Drafts [PA-1 1]", in + "Budget.csv", in + "Minutes.md",
                    in + "Contacts.txt", in + "Drafts [PA-1 1]/Draft.txt"));
    // The changed file is no copy of its record: the record comes down beside it, and it goes up
    // as a new one.
    Tree expected = SeedTree();
    expected[in + "Plan (2).txt"] = expected[in + "Plan.txt"];
    expected[in + "Plan.txt"] = "Changed here.\n";
    EXPECT_EQ(LocalTree(), expected);
    const auto posts = RequestsTo("POST", "/Record");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_THAT(posts[0].body, HasSubstr("Changed here.\n"));
}

// The records of "Project A" titled `title`.
std::vector<fakeservice::FakeRecord> TitledIn(fakeservice::FakeServiceApi& service,
                                              std::int64_t container, const std::string& title) {
    std::vector<fakeservice::FakeRecord> found;
    auto model = service.Model();
    for (const auto& [uri, record] : model->records) {
        if (record.container == container && record.title == title) {
            found.push_back(record);
        }
    }
    return found;
}

TEST_F(CrashSafeSync, AnUploadWhoseAnswerWasLostIsTakenUpNotSentTwice) {
    ASSERT_EQ(Sync().exitCode, 0);
    // The service makes the record, then answers an error; the record's name is not the file's
    // ("|" becomes a space).
    const std::string in = std::string(kProject) + "/";
    testsupport::WriteFileBytes(destination_ + "/" + in + "a|b.txt", "Sent once.\n");
    service_.SetRequestHook({.after = [](const fakeservice::FakeServiceRequest& request,
                                         fakeservice::FakeModel&, ScriptedHttpReply& reply) {
        if (request.method == "POST" && request.path.ends_with("/Record")) {
            reply = fakeservice::FailureReply(FakeFailure{.status = 500});
        }
    }});
    const ChildResult lost = Sync();
    EXPECT_THAT(lost.out, HasSubstr("FAILED upload of " + in + "a|b.txt"));
    service_.SetRequestHook({});
    service_.ClearRequests();

    const ChildResult again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty());
    EXPECT_THAT(ReportedPaths(again.out, "taken up (already here as the server has it) "),
                testing::ElementsAre(in + "a|b.txt"));
    Tree expected = SeedTree();
    expected[in + "a|b.txt"] = "Sent once.\n";
    EXPECT_EQ(LocalTree(), expected);
    EXPECT_EQ(TitledIn(service_, demo_.projectA, "a b").size(), 1u);
}

TEST_F(CrashSafeSync, AFileNeverSentIsNotTakenForARecordWithItsBytes) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string in = std::string(kProject) + "/";
    testsupport::WriteFileBytes(destination_ + "/" + in + "Mine.txt", "Same bytes.\n");
    fakeservice::FakeDemo demo = demo_;
    AddDemoDocument(*service_.Model(), demo, demo_.projectA, "Theirs", "txt", "Same bytes.\n");
    service_.ClearRequests();

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + in + "Mine.txt"));
    EXPECT_THAT(DownloadedPaths(pass.out), testing::ElementsAre(in + "Theirs.txt"));
    EXPECT_EQ(TitledIn(service_, demo_.projectA, "Mine").size(), 1u);
}

TEST_F(CrashSafeSync, ASecondRunOnTheSameFolderExitsAtOnce) {
    service_.Fail("ReadDocument", FakeFailure{.ending = ScriptedHttpReply::Ending::StallMidBody});
    {
        const auto first = StartSync();
        ASSERT_TRUE(AwaitRequests("ReadDocument", 1));
        const ChildResult second = Sync();
        EXPECT_EQ(second.exitCode, 2) << second.out << second.err;
        EXPECT_THAT(second.err, HasSubstr(destination_ + " is in use by another run"));
        EXPECT_EQ(second.out, "");
        first->Signal(SIGKILL);
        first->Wait();
    }
    // The lock goes with its run, however the run ends.
    const ChildResult after = Sync();
    ASSERT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_EQ(LocalTree(), SeedTree());
}

// Two first runs started together on nested folders: each claims its folder before it looks
// for the other's, so at most one goes ahead; one refused takes its claim back, and the folders
// it made.
TEST_F(CrashSafeSync, OfTwoFirstRunsOnNestedFoldersStartedTogetherOneIsRefused) {
    const std::string inner = destination_ + "/Inner";
    const std::vector<std::string> folders = {destination_, inner};
    std::vector<ChildResult> results;
    {
        std::vector<std::unique_ptr<testsupport::StartedChild>> runs;
        for (const std::string& folder : folders) {
            runs.push_back(std::make_unique<testsupport::StartedChild>(
                LS_HOST_PROGRAM,
                std::vector<std::string>{"--service-url", service_.BaseUrl(), folder},
                Environment()));
        }
        for (const auto& run : runs) {
            results.push_back(run->Wait());
        }
    }
    int refused = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const ChildResult& result = results[i];
        if (result.exitCode == 2) {
            ++refused;
            EXPECT_THAT(result.err, HasSubstr(", the destination of another state")) << result.err;
            EXPECT_FALSE(
                fs::exists(folders[i] + "/" + std::string(synchost::HostState::kFileName)));
            // Nor does the folder it made stay, to be taken up by the other run.
            EXPECT_TRUE(folders[i] != inner || !fs::exists(inner));
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        }
    }
    EXPECT_GE(refused, 1);
}

}  // namespace
