// A folder removed here while a run goes on, as a removal does it: its files unlinked one by one,
// then the folder. While it goes the folder is still here and its files are missing: none of them
// is deleted on the server. A deletion goes only for a file already missing when the run began,
// while no other held file has gone missing since; the next run sends one the user finished
// meanwhile. What the run removes here itself holds no deletion back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "synchost/LocalNames.h"
#include "synchost/ReportLines.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testing::HasSubstr;
using testing::IsEmpty;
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

}  // namespace
