// A removal here under way as a run goes, at the moments the run cannot see it coming: begun
// in the run's first moments, kept from finishing by what the run places meanwhile, or
// unlinking the state as the run writes the next one. No record is deleted on the server, in
// that run or the next, the run places nothing in what is being removed, makes no state again,
// and leaves no journal that would make the next runs refuse the folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/HostState.h"
#include "synchost/LocalNames.h"
#include "tests/support/FileFixture.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testing::IsEmpty;
using testsupport::ChildResult;
using testsupport::IsDeletePost;
using testsupport::IsListingOf;
using testsupport::kDrafts;

// Whole syncs of "Project A" as the top folder, "Drafts" holding four documents.
class RemovalUnderWay : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        {
            auto model = service_.Model();
            fakeservice::FakeDemo demo = demo_;
            for (int i = 0; i < 3; ++i) {
                fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "D" + std::to_string(i),
                                             "txt", "d\n");
            }
        }
        const ChildResult first = SyncTop();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    ChildResult SyncTop() const {
        return Run({"--service-url", service_.BaseUrl(), "--location",
                    std::to_string(demo_.projectA), destination_});
    }
    // A sync of the top folder during which `before` sees each request first (numbered from 0
    // in this run).
    ChildResult SyncTopActing(const std::function<void(const FakeServiceRequest&, int)>& before) {
        std::atomic<int> seen = 0;
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request,
                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
                before(request, seen++);
                return std::nullopt;
            }});
        const ChildResult pass = SyncTop();
        service_.SetRequestHook({});
        return pass;
    }
    // Unlinks the documents of the folder at `folder`; their names.
    static std::vector<std::string> UnlinkDocuments(const std::string& folder) {
        std::vector<std::string> unlinked;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename();
            if (entry.is_regular_file() && !synchost::IsHostFileName(name)) {
                fs::remove(entry.path());
                unlinked.push_back(name);
            }
        }
        return unlinked;
    }
    bool AllOnTheServer() {
        auto model = service_.Model();
        for (const std::int64_t uri : demo_.documents) {
            if (!model->records.contains(uri)) {
                return false;
            }
        }
        return true;
    }
};

// `rm -rf DEST` begins as the run starts (its first file unlinked while the run's first request
// is on its way, before the run looked at the tree) and goes on slowly (a file manager's
// permanent delete): the next file goes only when a deletion is posted, and then the rest. The
// file unlinked in the run's first moments was here when the run began: it is no deletion of the
// user's, and no record may be deleted.
TEST_F(RemovalUnderWay, RemovalBegunInTheRunsFirstMomentsDeletesNothing) {
    std::atomic<bool> removed = false;
    const ChildResult pass = SyncTopActing([&](const FakeServiceRequest& request, int number) {
        if (number == 0) {
            fs::remove(destination_ + "/Plan.txt");
        }
        if (IsDeletePost(request) && !removed.exchange(true)) {
            fs::remove_all(destination_);
        }
    });
    EXPECT_NE(pass.exitCode, 0) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << pass.out;
    EXPECT_TRUE(AllOnTheServer()) << pass.out;
}

// `rm -rf` of the sub-folder "Drafts" while its pass runs: its documents are unlinked as its
// listing starts, and the folder is removed last, once empty. A new record of "Drafts" is
// listed meanwhile: it is not placed there (it would keep the removal's last step from
// finishing, and the next run would find the folder here with its documents missing and delete
// their records), and the next run deletes nothing.
TEST_F(RemovalUnderWay, SubFolderRemovalTheRunKeptFromFinishingDeletesNothingNextRun) {
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Arrived", "txt", "new\n");
    }
    const std::string drafts = destination_ + "/" + kDrafts;
    std::vector<std::string> unlinked;
    std::atomic<bool> started = false;
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request, int) {
        if (IsListingOf(request, demo_.drafts) && !started.exchange(true)) {
            unlinked = UnlinkDocuments(drafts);
        }
    });
    ASSERT_EQ(unlinked.size(), 4u) << during.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out;
    EXPECT_NE(during.exitCode, 0) << during.out;
    // The removal's last step, as `rm -rf` takes it: the folder, which it read empty.
    EXPECT_EQ(::rmdir(drafts.c_str()), 0) << std::strerror(errno) << "\n" << during.out;

    const ChildResult next = SyncTop();
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out << next.out;
    EXPECT_TRUE(AllOnTheServer()) << during.out << next.out;
}

// `rm -rf DEST` while a run goes: it unlinks the state file (and journal) while the run writes
// its next state (after the look that finds them there, before the rename that puts the new one
// in place), then the top folder's documents and "Drafts" (as the top folder's listing starts,
// if the run gets that far; a new record of the top folder is listed then). The run makes no
// state again and places nothing, so the removal's last step finishes, and the next run deletes
// nothing.
TEST_F(RemovalUnderWay, StateUnlinkedWhileTheNextIsWrittenIsNotMadeAgain) {
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.projectA, "Arrived", "txt", "new\n");
    }
    std::atomic<bool> started = false;
    service_.SetRequestHook({.before = [&](FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        if (IsListingOf(request, demo_.projectA) && !started.exchange(true)) {
            UnlinkDocuments(destination_);
            fs::remove_all(destination_ + "/" + kDrafts);
        }
        return std::nullopt;
    }});
    testsupport::ChildEnvironmentChanges environment = Environment();
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    environment["ASAN_OPTIONS"] =
        (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
        "detect_leaks=0:verify_asan_link_order=0";
    environment["LD_PRELOAD"] = LS_STATE_REMOVED_AT_SAVE_LIBRARY;
    environment["LS_REMOVE_STATE_AT_SAVE"] = "1";
    const ChildResult during =
        testsupport::RunChild(LS_HOST_PROGRAM,
                              {"--service-url", service_.BaseUrl(), "--location",
                               std::to_string(demo_.projectA), destination_},
                              environment);
    service_.SetRequestHook({});
    EXPECT_NE(during.exitCode, 0) << during.out;
    // The removal goes on whether the run stopped or not: all but the program's own files.
    for (const std::string& name : testsupport::NamesIn(destination_)) {
        if (!synchost::IsHostFileName(name)) {
            fs::remove_all(destination_ + "/" + name);
        }
    }
    EXPECT_THAT(testsupport::NamesIn(destination_), IsEmpty()) << during.out;
    // The removal's last step.
    EXPECT_EQ(::rmdir(destination_.c_str()), 0) << std::strerror(errno) << "\n" << during.out;

    const ChildResult next = SyncTop();
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out << next.out;
    EXPECT_TRUE(AllOnTheServer()) << during.out << next.out;
}

// The user removes the state file alone (to sync the folder afresh, say) while a run goes, once
// that run began its journal: the run stops (exit 2) and makes no state again, but leaves its
// journal, and its next run's claim stands beside that journal: every later run refuses the
// folder as damaged, however long the user waits.
TEST_F(RemovalUnderWay, StateRemovedAloneLeavesAFolderThatLaterRunsCanSync) {
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "First", "txt", "first\n");
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Second", "txt", "second\n");
    }
    const std::string state = destination_ + "/" + std::string(synchost::HostState::kFileName);
    std::atomic<int> downloads = 0;
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request, int) {
        if (request.endpoint == "ReadDocument" && ++downloads == 2) {
            fs::remove(state);
        }
    });
    ASSERT_GE(downloads, 2) << during.out;
    EXPECT_EQ(during.exitCode, 2) << during.out;
    EXPECT_FALSE(fs::exists(state)) << during.out;

    std::string reports = during.out;
    for (int run = 1; run <= 2; ++run) {
        const ChildResult later = SyncTop();
        reports += later.out + later.err;
        EXPECT_NE(later.exitCode, 2) << reports;
    }
    EXPECT_EQ(SyncTop().exitCode, 0) << reports;
}

}  // namespace
