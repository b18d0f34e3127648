// A folder removed here while a run goes on, as a removal does it: its files unlinked one by one,
// then the folder. While it goes the folder is still here and its files are missing: none of them
// is deleted on the server. A deletion goes only for a file already missing when the run began,
// while no other held file has gone missing since; the next run sends one the user finished
// meanwhile. What the run removes here itself holds no deletion back. Nor is anything placed
// here once a removal is seen under way, and the state unlinked by one is not made again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "synchost/HostState.h"
#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"
#include "tests/support/FileFixture.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::ChildResult;
using testsupport::IsDeletePost;
using testsupport::IsListingOf;
using testsupport::kDrafts;
namespace report = synchost::report;

// Whole syncs of "Project A" as the top folder, its sub-folder "Drafts" holding four documents.
class RemovalDuringRun : public testsupport::EndToEndSync {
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
    // A sync of the top folder, with `--allow-mass-delete` when `allowMassDelete`.
    ChildResult SyncTop(bool allowMassDelete = false) const {
        std::vector<std::string> arguments = {"--service-url", service_.BaseUrl(), "--location",
                                              std::to_string(demo_.projectA), destination_};
        if (allowMassDelete) {
            arguments.insert(arguments.begin(), "--allow-mass-delete");
        }
        return Run(arguments);
    }
    // A sync of the top folder during which `before` sees each request first.
    ChildResult SyncTopActing(const std::function<void(const FakeServiceRequest&)>& before,
                              bool allowMassDelete = false) {
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request,
                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
                before(request);
                return std::nullopt;
            }});
        const ChildResult pass = SyncTop(allowMassDelete);
        service_.SetRequestHook({});
        return pass;
    }
    // Unlinks the documents of the folder at `folder` one by one; their names.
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
    bool OnTheServer(std::int64_t uri) { return service_.Model()->records.contains(uri); }
    std::string HeldBackLine(const std::string& path, const char* why) const {
        return std::string(report::kHeldBack) + path + ": " + why + "\n";
    }
};

// Which folder is removed while its pass runs.
enum class Removed { TopFolder, SubFolder };

void PrintTo(Removed removed, std::ostream* out) {
    *out << (removed == Removed::TopFolder ? "TopFolder" : "SubFolder");
}

class FolderRemovedDuringItsPass : public RemovalDuringRun,
                                   public testing::WithParamInterface<Removed> {};

// Its documents unlinked one by one as its listing starts, the folder itself removed when a
// deletion is posted: no deletion is posted, and the run does not go through.
TEST_P(FolderRemovedDuringItsPass, DeletesNothingOnTheServer) {
    const bool top = GetParam() == Removed::TopFolder;
    const std::string folder = top ? destination_ : destination_ + "/" + kDrafts;
    const std::int64_t listed = top ? demo_.projectA : demo_.drafts;
    std::vector<std::string> unlinked;
    std::atomic<bool> started = false;
    std::atomic<bool> removed = false;
    const ChildResult pass = SyncTopActing([&](const FakeServiceRequest& request) {
        if (IsListingOf(request, listed) && !started.exchange(true)) {
            unlinked = UnlinkDocuments(folder);
        }
        if (IsDeletePost(request) && !removed.exchange(true)) {
            fs::remove_all(folder);
        }
    });
    ASSERT_EQ(unlinked.size(), 4u) << pass.out;
    EXPECT_NE(pass.exitCode, 0) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << pass.out;
    for (const std::int64_t uri : demo_.documents) {
        EXPECT_TRUE(OnTheServer(uri)) << uri << "\n" << pass.out;
    }
    for (const std::string& name : unlinked) {
        const std::string path = top ? name : kDrafts + "/" + name;
        EXPECT_THAT(pass.out, HasSubstr(HeldBackLine(path, report::kRemovedDuringRun)));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderRemovedDuringItsPass,
                         testing::Values(Removed::TopFolder, Removed::SubFolder),
                         [](const testing::TestParamInfo<Removed>& info) {
                             return info.param == Removed::TopFolder ? "TopFolder" : "SubFolder";
                         });

class DeletedBeforeARemovalUnderWay : public RemovalDuringRun,
                                      public testing::WithParamInterface<bool> {};

// "Plan.txt" deleted before the run, the documents of "Drafts" unlinked as the top folder's
// listing starts, before that deletion goes: it is held back too, `--allow-mass-delete` or not.
// Once "Drafts" is gone, the next run sends it, and nothing of "Drafts".
TEST_P(DeletedBeforeARemovalUnderWay, IsHeldBackUntilTheNextRun) {
    const std::int64_t plan = demo_.documents[0];
    const std::string drafts = destination_ + "/" + kDrafts;
    ASSERT_TRUE(fs::remove(destination_ + "/Plan.txt"));
    std::vector<std::string> unlinked;
    std::atomic<bool> started = false;
    const ChildResult during = SyncTopActing(
        [&](const FakeServiceRequest& request) {
            if (IsListingOf(request, demo_.projectA) && !started.exchange(true)) {
                unlinked = UnlinkDocuments(drafts);
            }
        },
        GetParam());
    ASSERT_EQ(unlinked.size(), 4u) << during.out;
    EXPECT_EQ(during.exitCode, 1) << during.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out;
    EXPECT_THAT(during.out,
                HasSubstr(HeldBackLine("Plan.txt", report::kDeletionHeldBackAfterRemoval)));
    for (const std::string& name : unlinked) {
        EXPECT_THAT(during.out,
                    HasSubstr(HeldBackLine(kDrafts + "/" + name, report::kRemovedDuringRun)));
    }

    fs::remove_all(drafts);
    const ChildResult next = SyncTop(GetParam());
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 1u) << during.out << next.out;
    EXPECT_FALSE(OnTheServer(plan)) << next.out;
    for (std::size_t at = 1; at < demo_.documents.size(); ++at) {
        EXPECT_TRUE(OnTheServer(demo_.documents[at])) << next.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Flags, DeletedBeforeARemovalUnderWay, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AllowMassDelete" : "Guarded";
                         });

// A file the user deletes while a run lists its folder: that run holds its deletion back, and
// the next, finding it still missing and its folder here, sends it, once.
TEST_F(RemovalDuringRun, ADeletionMadeDuringARunIsSentByTheNext) {
    const std::int64_t plan = demo_.documents[0];
    std::atomic<bool> deleted = false;
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request) {
        if (IsListingOf(request, demo_.projectA) && !deleted.exchange(true)) {
            fs::remove(destination_ + "/Plan.txt");
        }
    });
    EXPECT_EQ(during.exitCode, 1) << during.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out;
    EXPECT_THAT(during.out, HasSubstr(HeldBackLine("Plan.txt", report::kRemovedDuringRun)));
    EXPECT_TRUE(OnTheServer(plan));

    const ChildResult next = SyncTop();
    EXPECT_EQ(next.exitCode, 0) << during.out << next.out;
    EXPECT_THAT(next.out, HasSubstr(std::string(report::kDeletedOnServer) + "Plan.txt\n"));
    EXPECT_FALSE(OnTheServer(plan)) << next.out;
    const ChildResult after = SyncTop();
    EXPECT_EQ(after.exitCode, 0) << after.out;
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 1u) << during.out << next.out << after.out;
}

// What the run takes away here itself before a deletion goes: the copy of a record gone from
// its folder on the server.
enum class OwnRemoval { RecordDeleted, RecordMoved };

void PrintTo(OwnRemoval removal, std::ostream* out) {
    *out << (removal == OwnRemoval::RecordDeleted ? "RecordDeleted" : "RecordMoved");
}

class OwnRemovalDuringRun : public RemovalDuringRun,
                            public testing::WithParamInterface<OwnRemoval> {};

// "Plan.txt" is removed here by the top folder's pass, before "Drafts" sends the deletion of a
// draft the user deleted before the run: that deletion goes.
TEST_P(OwnRemovalDuringRun, HoldsNoDeletionBack) {
    const std::int64_t plan = demo_.documents[0];
    const std::int64_t draft = demo_.documents[4];
    {
        auto model = service_.Model();
        if (GetParam() == OwnRemoval::RecordDeleted) {
            fakeservice::FakeDemo demo = demo_;
            fakeservice::RemoveDemoRecord(*model, demo, plan);
        } else {
            model->Move(plan, demo_.drafts);
            model->Touch(plan);
        }
    }
    ASSERT_TRUE(fs::remove(destination_ + "/" + kDrafts + "/Draft.txt"));
    const ChildResult pass = SyncTop();
    EXPECT_EQ(pass.exitCode, 0) << pass.out;
    EXPECT_FALSE(fs::exists(destination_ + "/Plan.txt")) << pass.out;
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 1u) << pass.out;
    EXPECT_FALSE(OnTheServer(draft)) << pass.out;
    EXPECT_THAT(pass.out,
                HasSubstr(std::string(report::kDeletedOnServer) + kDrafts + "/Draft.txt\n"));
}

INSTANTIATE_TEST_SUITE_P(Removals, OwnRemovalDuringRun,
                         testing::Values(OwnRemoval::RecordDeleted, OwnRemoval::RecordMoved),
                         [](const testing::TestParamInfo<OwnRemoval>& info) {
                             return info.param == OwnRemoval::RecordDeleted ? "RecordDeleted"
                                                                            : "RecordMoved";
                         });

// A removal under way at the moments a run cannot see it coming: begun in the run's first
// moments, kept from finishing by what the run would place meanwhile, or unlinking the state as
// the run writes the next one. No record is deleted on the server, in that run or the next; the
// run places nothing in what is being removed, makes no state again, and leaves no journal that
// would make the next runs refuse the folder.
class RemovalUnderWay : public RemovalDuringRun {
protected:
    bool AllOnTheServer() {
        auto model = service_.Model();
        for (const std::int64_t uri : demo_.documents) {
            if (!model->records.contains(uri)) {
                return false;
            }
        }
        return true;
    }
    // The removal's last step, as `rm -rf` takes it: `folder`, which it read empty; then the next
    // run, which deletes nothing. `during` tells of the run that went on while it was under way.
    void FinishRemovalAndSyncAgain(const std::string& folder, const std::string& during) {
        EXPECT_EQ(::rmdir(folder.c_str()), 0) << std::strerror(errno) << "\n" << during;
        const ChildResult next = SyncTop();
        EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during << next.out;
        EXPECT_TRUE(AllOnTheServer()) << during << next.out;
    }
};

// `rm -rf DEST` begins as the run starts (its first file unlinked while the run's first request
// is on its way, before the run looked at the tree) and goes on slowly (a file manager's
// permanent delete): the next file goes only when a deletion is posted, and then the rest. The
// file unlinked in the run's first moments was here when the run began: it is no deletion of the
// user's, and no record may be deleted.
TEST_F(RemovalUnderWay, RemovalBegunInTheRunsFirstMomentsDeletesNothing) {
    std::atomic<bool> begun = false;
    std::atomic<bool> removed = false;
    const ChildResult pass = SyncTopActing([&](const FakeServiceRequest& request) {
        if (!begun.exchange(true)) {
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

// What the server has new for the top folder while a removal goes on here.
enum class Placement { NewRecord, Revision, NewFolder };

void PrintTo(Placement placement, std::ostream* out) {
    *out << (placement == Placement::NewRecord  ? "NewRecord"
             : placement == Placement::Revision ? "Revision"
                                                : "NewFolder");
}

class PlacementDuringARemoval : public RemovalUnderWay,
                                public testing::WithParamInterface<Placement> {
protected:
    // Makes the server's change; the path it is placed at here.
    std::string ChangeOnTheServer() {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        switch (GetParam()) {
            case Placement::NewRecord:
                fakeservice::AddDemoDocument(*model, demo, demo_.projectA, "Arrived", "txt",
                                             "new\n");
                return "Arrived.txt";
            case Placement::Revision:
                fakeservice::ReviseDemoDocument(*model, demo_.documents[0], "new\n");
                return "Plan.txt";
            case Placement::NewFolder:
                fakeservice::AddDemoContainer(
                    *model, demo_,
                    {.title = "Later", .number = "PA-1/2", .container = demo_.projectA});
                return "Later [PA-1 2]";
        }
        return {};
    }
    // True when the change is placed at `path` here.
    bool Placed(const std::string& path) const {
        const std::string here = destination_ + "/" + path;
        return GetParam() == Placement::NewFolder
                   ? fs::is_directory(here)
                   : fs::exists(here) && testsupport::FileBytes(here) == "new\n";
    }
};

// `rm -rf DEST` has removed the sub-folder "Drafts" whole (files, then the folder) as the top
// folder's listing starts, which lists a change: it is not placed in DEST, whose removal it would
// keep from finishing, and nothing is deleted. The next run, the folder still gone and nothing
// else missing, lists the top folder in full and places it.
TEST_P(PlacementDuringARemoval, IsHeldBackOnceAHeldFolderIsGone) {
    const std::string path = ChangeOnTheServer();
    std::atomic<bool> started = false;
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request) {
        if (IsListingOf(request, demo_.projectA) && !started.exchange(true)) {
            fs::remove_all(destination_ + "/" + kDrafts);
        }
    });
    ASSERT_TRUE(started) << during.out;
    EXPECT_EQ(during.exitCode, 1) << during.out;
    EXPECT_FALSE(Placed(path)) << during.out;
    EXPECT_THAT(during.out, HasSubstr(HeldBackLine(path, report::kPlacementHeldBack)));
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out;

    service_.ClearRequests();
    const ChildResult next = SyncTop();
    EXPECT_TRUE(Placed(path)) << during.out << next.out;
    // In full: an incremental listing may pass over what was not placed.
    for (const FakeServiceRequest& search : RequestsTo("GET", "/Record")) {
        if (IsListingOf(search, demo_.projectA)) {
            EXPECT_THAT(search.Query("q"), Not(HasSubstr(" and updated>="))) << next.out;
        }
    }
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out << next.out;
    EXPECT_TRUE(AllOnTheServer()) << during.out << next.out;
}

INSTANTIATE_TEST_SUITE_P(Placements, PlacementDuringARemoval,
                         testing::Values(Placement::NewRecord, Placement::Revision,
                                         Placement::NewFolder),
                         [](const testing::TestParamInfo<Placement>& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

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
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request) {
        if (IsListingOf(request, demo_.drafts) && !started.exchange(true)) {
            unlinked = UnlinkDocuments(drafts);
        }
    });
    ASSERT_EQ(unlinked.size(), 4u) << during.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty()) << during.out;
    EXPECT_NE(during.exitCode, 0) << during.out;
    FinishRemovalAndSyncAgain(drafts, during.out);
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
    FinishRemovalAndSyncAgain(destination_, during.out);
}

// The user removes the state file alone (to sync the folder afresh, say) while a run goes, once
// that run began its journal: the run stops (exit 2), makes no state again, and takes back the
// journal it began, so that the next run is a first run and no later run refuses the folder as
// damaged.
TEST_F(RemovalUnderWay, StateRemovedAloneLeavesAFolderThatLaterRunsCanSync) {
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "First", "txt", "first\n");
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Second", "txt", "second\n");
    }
    const std::string state = destination_ + "/" + std::string(synchost::HostState::kFileName);
    std::atomic<int> downloads = 0;
    const ChildResult during = SyncTopActing([&](const FakeServiceRequest& request) {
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
