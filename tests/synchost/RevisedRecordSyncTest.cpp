// A new file whose upload failed, and a record of this user's made since and revised since:
// the record stands for the file only where its first revision held the file's bytes, read
// from the service; where that read is not possible, both are kept and nothing is sent twice,
// replaced, or deleted on the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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

constexpr char kFresh[] = "A new file made here.\n";
constexpr char kMemo[] = "A memo revised there.\n";
constexpr char kFreshRevised[] = "The new file, revised there.\n";

using testsupport::IsNewUpload;

class RevisedRecordSync : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    std::string Local(const std::string& path) const {
        return (fs::path(destination_) / kProject / path).string();
    }
    // "Fresh.txt" (`bytes`) made here; its upload refused by a proxy before the service acted.
    void FreshRefusedByAProxy(const std::string& bytes) {
        testsupport::WriteFileBytes(Local("Fresh.txt"), bytes);
        service_.Fail("PostRecord", fakeservice::ProxyPage(502));
        const ChildResult refused = Sync();
        service_.ClearFailures();
        ASSERT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        ASSERT_TRUE(RecordsHolding(bytes).empty()) << refused.out;
    }
    // A document "Memo" the user makes in `container` from another client and revises there to
    // `revised`.
    void AddRevisedMemo(std::int64_t container, const std::string& revised) {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        const std::int64_t memo = fakeservice::AddDemoDocument(*model, demo, container, "Memo",
                                                               "txt", "A memo made there.\n");
        fakeservice::ReviseDemoDocument(*model, memo, revised);
    }
    // The container each place names.
    std::int64_t ContainerOf(const std::string& place) {
        if (place == "SameFolder") {
            return demo_.projectA;
        }
        if (place == "SyncedSubFolder") {
            return demo_.drafts;
        }
        return fakeservice::AddDemoContainer(*service_.Model(), demo_,
                                             {.title = "Elsewhere", .number = "EL-1"});
    }
    // `runs` runs; their reports, and how many exited 0 while `bytes` were on no server.
    std::string RunsAndUnsentSuccesses(int runs, const std::string& bytes, int& unsentSuccesses) {
        std::string reports;
        for (int run = 1; run <= runs; ++run) {
            const ChildResult pass = Sync();
            reports += "--- run " + std::to_string(run) + " exit " + std::to_string(pass.exitCode) +
                       "\n" + pass.out + pass.err;
            if (pass.exitCode == 0 && RecordsHolding(bytes).empty()) {
                ++unsentSuccesses;
            }
        }
        return reports;
    }
};

// A memo of other bytes the user made and revised from another client, filed in another
// container, in the file's own folder or in a synced sub-folder: its first revision never held
// the file's bytes, so the file goes up once, the memo stays whole, and no run advises deleting
// either.
class RevisedRecordOfTheUser : public RevisedRecordSync,
                               public testing::WithParamInterface<const char*> {};

TEST_P(RevisedRecordOfTheUser, IsNotTakenForTheFailedNewFilesRecord) {
    FreshRefusedByAProxy(kFresh);
    AddRevisedMemo(ContainerOf(GetParam()), kMemo);
    int unsentSuccesses = 0;
    const std::string reports = RunsAndUnsentSuccesses(2, kFresh, unsentSuccesses);
    EXPECT_EQ(unsentSuccesses, 0) << reports;
    EXPECT_EQ(RecordsHolding(kFresh).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(kFresh), std::vector<std::string>{std::string(kProject) + "/Fresh.txt"})
        << reports;
    EXPECT_EQ(RecordsHolding(kMemo).size(), 1U) << reports;
    EXPECT_THAT(reports, Not(HasSubstr("delete the other"))) << reports;
    EXPECT_THAT(reports, Not(HasSubstr("conflict (changed"))) << reports;
}

INSTANTIATE_TEST_SUITE_P(Places, RevisedRecordOfTheUser,
                         testing::Values("OtherContainer", "SameFolder", "SyncedSubFolder"),
                         [](const auto& info) { return std::string(info.param); });

// The same in the file's own folder, then the user deletes the file here: the memo, a record
// the file never was, is not deleted on the server.
TEST_F(RevisedRecordSync, DeletingAFileTakenForAnotherRecordDeletesNothingOnTheServer) {
    FreshRefusedByAProxy(kFresh);
    AddRevisedMemo(demo_.projectA, kMemo);
    const ChildResult next = Sync();
    fs::remove(Local("Fresh.txt"));
    const ChildResult deleted = Sync();
    const ChildResult after = Sync();
    const std::string reports = next.out + deleted.out + after.out;
    EXPECT_EQ(RecordsHolding(kMemo).size(), 1U) << reports;
    EXPECT_THAT(RequestsTo("DELETE", ""), testing::IsEmpty()) << reports;
}

// The upload made its record but its answer was lost, and the user revised that record from
// another client before the next run: its first revision holds the file's bytes, so it is the
// file's, and nothing goes up a second time. The file unchanged since is that first revision:
// the record's revision comes down over it in its own folder (taken up); filed outside the
// synced tree, the copy here goes with it.
struct OwnRevisedCase {
    const char* name;
    const char* place;
    const char* line;  // what the report says of the file
    const char* copy;  // where the record's revision is held here then; empty: nowhere
};

class OwnRecordRevisedThere : public RevisedRecordSync,
                              public testing::WithParamInterface<OwnRevisedCase> {};

TEST_P(OwnRecordRevisedThere, IsTheFilesAndNothingIsSentTwice) {
    const std::int64_t container = ContainerOf(GetParam().place);
    testsupport::WriteFileBytes(Local("Fresh.txt"), kFresh);
    service_.SetRequestHook({.after = [container](const FakeServiceRequest& request,
                                                  FakeModel& model, ScriptedHttpReply& reply) {
        if (!IsNewUpload(request)) {
            return;
        }
        reply = fakeservice::FailureReply(FakeFailure{.status = 504});
        for (auto& [uri, record] : model.records) {
            if (record.document == kFresh) {
                record.container = container;
                fakeservice::ReviseDemoDocument(model, uri, kFreshRevised);
            }
        }
    }});
    const ChildResult lost = Sync();
    service_.SetRequestHook({});
    ASSERT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    ASSERT_EQ(RecordsHolding(kFreshRevised).size(), 1U) << lost.out;
    const ChildResult next = Sync();
    const ChildResult after = Sync();
    const std::string reports = next.out + next.err + after.out + after.err;
    EXPECT_EQ(RecordsHolding(kFreshRevised).size(), 1U) << reports;
    EXPECT_TRUE(RecordsHolding(kFresh).empty()) << reports << "sent a second time";
    const std::vector<FakeServiceRequest> requests = service_.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), IsNewUpload), 1) << reports;
    EXPECT_TRUE(FilesHolding(kFresh).empty()) << reports;
    const std::string copy = GetParam().copy;
    EXPECT_EQ(FilesHolding(kFreshRevised),
              copy.empty() ? std::vector<std::string>{} : std::vector<std::string>{copy})
        << reports;
    EXPECT_THAT(next.out, HasSubstr(GetParam().line)) << reports;
}

INSTANTIATE_TEST_SUITE_P(Places, OwnRecordRevisedThere,
                         testing::Values(OwnRevisedCase{"SameFolder", "SameFolder", "taken up",
                                                        "Demo/Project A [PA-1]/Fresh.txt"},
                                         OwnRevisedCase{"OtherContainer", "OtherContainer",
                                                        "filed in", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the first revision cannot be read (a service without revisions, or a failed read), the
// memo may be the file's record: the file stays here as it is, is not sent as new, and no run
// names either for deletion; in its own folder the two stand as a conflict, elsewhere the file
// is held back.
struct UnreadCase {
    const char* name;
    const char* place;
    const char* endpoint;  // that fails
    int status;
    const char* line;  // what the report says of the file
};

class FirstRevisionNotRead : public RevisedRecordSync,
                             public testing::WithParamInterface<UnreadCase> {};

TEST_P(FirstRevisionNotRead, KeepsTheFileAndSendsNothing) {
    FreshRefusedByAProxy(kFresh);
    AddRevisedMemo(ContainerOf(GetParam().place), kMemo);
    service_.Fail(GetParam().endpoint, FakeFailure{.status = GetParam().status, .times = 0});
    std::string reports;
    for (int run = 0; run < 2; ++run) {
        const ChildResult pass = Sync();
        reports += pass.out + pass.err;
        EXPECT_THAT(pass.out, HasSubstr(GetParam().line)) << reports;
    }
    EXPECT_TRUE(RecordsHolding(kFresh).empty()) << reports;
    EXPECT_EQ(testsupport::FileBytes(Local("Fresh.txt")), kFresh);
    EXPECT_EQ(RecordsHolding(kMemo).size(), 1U) << reports;
    EXPECT_THAT(reports, Not(HasSubstr("delete the other")));
    EXPECT_THAT(reports, Not(HasSubstr("uploaded new")));
    EXPECT_THAT(RequestsTo("DELETE", ""), testing::IsEmpty()) << reports;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FirstRevisionNotRead,
    testing::Values(UnreadCase{"NoRevisionsSameFolder", "SameFolder", "SearchRevisions", 404,
                               "conflict (changed on both sides, kept as it is) "},
                    UnreadCase{"NoRevisionsElsewhere", "OtherContainer", "SearchRevisions", 404,
                               "its first revision could not be read"},
                    UnreadCase{"ReadFailsSameFolder", "SameFolder", "ReadRevisionDocument", 500,
                               "conflict (changed on both sides, kept as it is) "},
                    UnreadCase{"ReadFailsElsewhere", "OtherContainer", "ReadRevisionDocument", 500,
                               "its first revision could not be read"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
