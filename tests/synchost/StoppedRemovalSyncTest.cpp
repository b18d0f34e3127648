// Whole syncs while the removal here of a folder moved
// on the server waits to be resumed: a user who renames a file in it here, another user who
// moves the folder back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"

#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildResult;
using testsupport::IsListingOf;

using testsupport::kDrafts;

class PendingRemovalSync : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    // "Second.txt" and "Third.txt" added to "Drafts" on the server, and synced; the report.
    std::string AddSecondAndThird() {
        {
            auto model = service_.Model();
            fakeservice::FakeDemo demo = demo_;
            for (const char* title : {"Second", "Third"}) {
                fakeservice::AddDemoDocument(*model, demo, demo_.drafts, title, "txt", title);
            }
        }
        return Pass();
    }
    // "Drafts" moved back into "Project A" by another user.
    void MoveDraftsBack() {
        auto model = service_.Model();
        model->Move(demo_.drafts, demo_.projectA);
        model->Touch(demo_.drafts);
    }
    // Runs until one exits 0 (at most `runs`); their reports.
    std::string SyncUntilClean(int runs) {
        std::string reports;
        for (int run = 1; run <= runs; ++run) {
            const ChildResult pass = Sync();
            reports += "--- run " + std::to_string(run) + " exit " + std::to_string(pass.exitCode) +
                       "\n" + pass.out + pass.err;
            if (pass.exitCode == 0) {
                break;
            }
        }
        return reports;
    }
};

// How a removal of "Drafts" (moved on the server) comes to be resumed by the next run.
enum class Resumed {
    Killed,      // the run removing its copies here was killed after the first removal
    AnswerLost,  // a new file's upload there got no answer: its listing settled it first
    Control,     // none: moved only
};

class StoppedRemoval : public PendingRemovalSync, public testing::WithParamInterface<Resumed> {
protected:
    // "Drafts" holding "Draft.txt" and "Second.txt", moved on the server, its removal here
    // begun and not finished; the report so far.
    std::string BeginRemoval() {
        {
            auto model = service_.Model();
            fakeservice::FakeDemo demo = demo_;
            fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Second", "txt", "second\n");
        }
        std::string reports = Pass();
        if (GetParam() == Resumed::Control) {
            testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
            return reports;
        }
        if (GetParam() == Resumed::Killed) {
            testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
            const ChildResult killed = SyncWithShim({{"LS_TORTURE_REMOVAL_ROOT", destination_},
                                                     {"LS_TORTURE_KILL_AFTER_REMOVAL", "1"}});
            EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
            return reports + killed.out;
        }
        testsupport::WriteFileBytes(Local(kDrafts + "/New.txt"), "sent, its answer lost\n");
        service_.SetRequestHook(
            {.after = [](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel&,
                         fakeservice::ScriptedHttpReply& reply) {
                if (request.endpoint == "PostRecord") {
                    reply.ending = fakeservice::ScriptedHttpReply::Ending::Reset;
                }
            }});
        reports += Sync().out;
        service_.SetRequestHook({});
        testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
        const ChildResult settled = Sync();
        EXPECT_THAT(settled.out, testing::HasSubstr("an upload there not known made"));
        return reports + settled.out;
    }
};

// The user renames a copy of "Drafts" here while its removal waits to be resumed. The resumed
// removal lets go of the copies it removed, not of the renamed one: the folder's pass follows it
// to its new name, and nothing goes up as new (one record of its bytes).
TEST_P(StoppedRemoval, AFileRenamedHereMeanwhileIsNotMadeTwice) {
    std::string reports = BeginRemoval();
    ASSERT_FALSE(HasFailure()) << reports;
    const std::string draft = Local(kDrafts + "/Draft.txt");
    const std::string left = fs::exists(draft) ? draft : Local(kDrafts + "/Second.txt");
    ASSERT_TRUE(fs::exists(left)) << reports;
    const std::string bytes = testsupport::FileBytes(left);
    fs::rename(left, Local(kDrafts + "/Renamed.txt"));

    reports += SyncUntilClean(4);
    EXPECT_EQ(RecordsHolding(bytes).size(), 1U) << reports;
    EXPECT_FALSE(FilesHolding(bytes).empty()) << reports;
}

INSTANTIATE_TEST_SUITE_P(Ways, StoppedRemoval,
                         testing::Values(Resumed::Killed, Resumed::AnswerLost, Resumed::Control),
                         [](const auto& info) {
                             return info.param == Resumed::Killed       ? "Killed"
                                    : info.param == Resumed::AnswerLost ? "AnswerLost"
                                                                        : "Control";
                         });

// "Drafts" moved on the server, the run removing its copies here killed after two of its
// three removals, and the folder moved back by another user, with a new file here that keeps it
// held for its own pass. The resumed removal lets go of the copies it removed: their records
// come down again, though an incremental listing lists only the newest of them (its bound).
TEST_F(PendingRemovalSync, CopiesTheStoppedRemovalTookComeBackWithTheirFolder) {
    std::string reports = AddSecondAndThird();
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    const ChildResult killed = SyncWithShim(
        {{"LS_TORTURE_REMOVAL_ROOT", destination_}, {"LS_TORTURE_KILL_AFTER_REMOVAL", "2"}});
    ASSERT_EQ(killed.signal, SIGKILL) << reports << killed.out << killed.err;
    reports += killed.out;
    MoveDraftsBack();
    testsupport::WriteFileBytes(Local(kDrafts + "/New.txt"), "new here\n");

    reports += SyncUntilClean(3);
    const ChildResult last = Sync();
    reports += last.out;
    EXPECT_EQ(last.exitCode, 0) << reports;
    for (const std::string name : {"Draft.txt", "Second.txt", "Third.txt", "New.txt"}) {
        EXPECT_TRUE(fs::exists(Local(kDrafts + "/" + name))) << name << "\n" << reports;
    }
}

// "Drafts" moved on the server after a new file's upload there got no answer; the next run
// cannot list "Drafts", so the upload stays unsettled and the folder marked removing. Another
// user moves "Drafts" back before the run after. Guard: once its listing settled the upload, the
// marked removal takes the folder's copies away here, and the same run brings them down again:
// one record of the new file, its copy where the folder is.
TEST_F(PendingRemovalSync, AFolderMovedBackWhileItsRemovalWaitsForAnUploadStaysHere) {
    const std::string fresh = "sent, its answer lost\n";
    testsupport::WriteFileBytes(Local(kDrafts + "/New.txt"), fresh);
    service_.SetRequestHook(
        {.after = [](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel&,
                     fakeservice::ScriptedHttpReply& reply) {
            if (request.endpoint == "PostRecord") {
                reply.ending = fakeservice::ScriptedHttpReply::Ending::Reset;
            }
        }});
    std::string reports = Sync().out;
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    const std::int64_t drafts = demo_.drafts;
    service_.SetRequestHook(
        {.before = [drafts](fakeservice::FakeServiceRequest& request,
                            fakeservice::FakeModel&) -> std::optional<fakeservice::FakeFailure> {
            return IsListingOf(request, drafts)
                       ? std::optional(fakeservice::FakeFailure{.status = 500})
                       : std::nullopt;
        }});
    reports += Sync().out;
    service_.SetRequestHook({});
    MoveDraftsBack();

    reports += SyncUntilClean(4);
    const ChildResult last = Sync();
    reports += last.out;
    EXPECT_EQ(last.exitCode, 0) << reports;
    EXPECT_EQ(RecordsHolding(fresh).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(fresh), std::vector<std::string>{In(kDrafts + "/New.txt")}) << reports;
    EXPECT_TRUE(fs::exists(Local(kDrafts + "/Draft.txt"))) << reports;
}

// "Drafts" moved on the server while its newest document, "Third.txt", is edited here, the
// edit's upload answered by a proxy's page: the removal takes the copies in step away, and the
// folder stays held for the change. Another user moves it back: the copies taken come down
// again, though an incremental listing lists only the newest record (its bound).
TEST_F(PendingRemovalSync, CopiesARemovalHeldForAChangeTookComeBackWithTheirFolder) {
    std::string reports = AddSecondAndThird();
    testsupport::WriteFileBytes(Local(kDrafts + "/Third.txt"), "edited here\n");
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    service_.SetRequestHook(
        {.before = [](fakeservice::FakeServiceRequest& request,
                      fakeservice::FakeModel&) -> std::optional<fakeservice::FakeFailure> {
            return request.method == "POST" && request.body.find("filename=") != std::string::npos
                       ? std::optional(fakeservice::ProxyPage(502))
                       : std::nullopt;
        }});
    const ChildResult held = Sync();
    service_.SetRequestHook({});
    reports += held.out;
    ASSERT_THAT(held.out, testing::HasSubstr("its changes not all sent")) << reports << held.err;
    ASSERT_FALSE(fs::exists(Local(kDrafts + "/Second.txt"))) << reports;
    MoveDraftsBack();

    reports += SyncUntilClean(3);
    const ChildResult last = Sync();
    reports += last.out;
    EXPECT_EQ(last.exitCode, 0) << reports;
    for (const std::string name : {"Draft.txt", "Second.txt"}) {
        EXPECT_TRUE(fs::exists(Local(kDrafts + "/" + name))) << name << "\n" << reports;
    }
}

}  // namespace
