// A folder moved on the server whose document someone deleted there while this host holds an
// edit of it: the edit goes up as a new document of the folder, wherever that is now, once
// only, and the copy here follows the folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::ScriptedHttpReply;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;
using testsupport::kProject;

constexpr char kEdit[] = "A second draft.\n";
const std::string kDrafts = "Drafts [PA-1 1]";
const std::string kMovedTo = "Demo/Project B [PB-1]/" + kDrafts;

class MovedFolderEditSync : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        MoveDraftsAwayAndDeleteDraft();
        testsupport::WriteFileBytes(Local(kDrafts + "/Draft.txt"), kEdit);
    }
    std::string Local(const std::string& path) const {
        return (fs::path(destination_) / kProject / path).string();
    }
    static std::string InProject(const std::string& path) {
        return std::string(kProject) + "/" + path;
    }
    // "Drafts" moved into a new container "Project B" of "Demo", "Draft.txt" deleted there.
    void MoveDraftsAwayAndDeleteDraft() {
        auto model = service_.Model();
        testsupport::MoveDraftsToProjectB(*model, demo_);
        fakeservice::FakeDemo demo = demo_;
        fakeservice::RemoveDemoRecord(*model, demo, demo_.documents.at(4));
    }
    // The containers of the records that hold the edit.
    std::vector<std::int64_t> RecordsOfTheEdit() {
        std::vector<std::int64_t> containers;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.document == kEdit) {
                containers.push_back(record.container);
            }
        }
        return containers;
    }
    static bool IsNewUpload(const FakeServiceRequest& request) {
        return request.method == "POST" && request.path.ends_with("/Record") &&
               request.body.find("filename=") != std::string::npos;
    }
    // Runs until one exits 0 (at most `runs`); their reports.
    std::string SyncUntilClean(int runs) {
        std::string reports;
        for (int run = 1; run <= runs; ++run) {
            const ChildResult pass = Sync();
            reports += pass.out + pass.err;
            if (pass.exitCode == 0) {
                break;
            }
            EXPECT_LT(run, runs) << reports;
        }
        return reports;
    }
    // The edit is in one record, filed in the moved folder, and its copy here is where that
    // folder now is.
    void ExpectSentOnceAndFollowed(const std::string& reports) {
        EXPECT_EQ(RecordsOfTheEdit(), std::vector<std::int64_t>{demo_.drafts}) << reports;
        const ChildResult after = Sync();
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
        EXPECT_THAT(after.out, Not(HasSubstr("uploaded new"))) << after.out;
        EXPECT_FALSE(fs::exists(Local(kDrafts))) << reports << after.out;
        EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + kMovedTo + "/Draft.txt"), kEdit)
            << reports << after.out;
        EXPECT_EQ(RecordsOfTheEdit(), std::vector<std::int64_t>{demo_.drafts}) << after.out;
    }
};

TEST_F(MovedFolderEditSync, TheEditGoesUpAsNewIntoTheFolderAndFollowsIt) {
    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out,
                HasSubstr("kept (changed here, its record deleted on the server: sent as new) " +
                          InProject(kDrafts + "/Draft.txt")));
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + InProject(kDrafts + "/Draft.txt")));
    EXPECT_THAT(pass.out, Not(HasSubstr("FAILED")));
    ExpectSentOnceAndFollowed(pass.out);
}

// The new upload's answer lost after the service made the record (a reset, the service's own
// 500), or refused before it acted (a proxy's page): the runs after find the record by the
// sending mark, or send it once, and never make two.
struct LostAnswer {
    const char* name;
    bool afterMade;
    int status;  // 0: the connection reset
};

class MovedFolderEditAnswerLost : public MovedFolderEditSync,
                                  public testing::WithParamInterface<LostAnswer> {};

TEST_P(MovedFolderEditAnswerLost, TheEditIsSentOnce) {
    const LostAnswer lost = GetParam();
    std::atomic<bool> met = false;
    service_.SetRequestHook(
        {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
             if (lost.afterMade || !IsNewUpload(request) || met.exchange(true)) {
                 return std::nullopt;
             }
             return fakeservice::ProxyPage(lost.status);
         },
         .after =
             [&](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                 if (!lost.afterMade || !IsNewUpload(request) || met.exchange(true)) {
                     return;
                 }
                 if (lost.status == 0) {
                     reply.ending = ScriptedHttpReply::Ending::Reset;
                 } else {
                     reply = fakeservice::FailureReply(
                         FakeFailure{.status = lost.status,
                                     .body = fakeservice::JsonText(
                                         fakeservice::JsonError("ApplicationException", "Oops.")),
                                     .contentType = "application/json; charset=utf-8"});
                 }
             }});
    const ChildResult failed = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(met) << failed.out;
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_EQ(testsupport::FileBytes(Local(kDrafts + "/Draft.txt")), kEdit);
    ExpectSentOnceAndFollowed(failed.out + SyncUntilClean(3));
}

INSTANTIATE_TEST_SUITE_P(Answers, MovedFolderEditAnswerLost,
                         testing::Values(LostAnswer{"ResetAfterMade", true, 0},
                                         LostAnswer{"ServiceErrorAfterMade", true, 500},
                                         LostAnswer{"ProxyPageBeforeMade", false, 502}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
