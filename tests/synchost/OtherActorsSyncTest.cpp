// Hostile runs against files never sent in a folder moved on the server, and against records
// taken for a failed new file's by their first revision: whatever a run meets (a lost answer, a
// busy server, a kill, a proxy's page, a deletion after), the bytes stay somewhere, go up once,
// no record another client revised is deleted, and no run exits 0 while they sit here unsent.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "synchost/LocalNames.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeServiceRequest;
using fakeservice::ScriptedHttpReply;
using testsupport::ChildResult;
using testsupport::kProject;

constexpr char kActorBytes[] = "Bytes made here, never sent.\n";
constexpr char kActorTheirs[] = "Their revision of it.\n";
constexpr char kActorEdit[] = "Edited here since.\n";
const std::string kActorDrafts = "Drafts [PA-1 1]";
const std::string kActorSub = "Sub [PA-1 1 9]";
const std::string kActorMovedTo = "Demo/Project B [PB-1]/" + kActorDrafts;

bool ActorIsNewUpload(const FakeServiceRequest& request) {
    return request.method == "POST" && request.path.ends_with("/Record") &&
           request.body.find("filename=") != std::string::npos;
}

FakeFailure ActorServiceError(int status) {
    return FakeFailure{
        .status = status,
        .body = fakeservice::JsonText(fakeservice::JsonError("ApplicationException", "Oops.")),
        .contentType = "application/json; charset=utf-8"};
}

class OtherActorsSync : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    long ActorNewUploads() const {
        const std::vector<FakeServiceRequest> requests = service_.Requests();
        return std::count_if(requests.begin(), requests.end(), ActorIsNewUpload);
    }
    // The first new upload answered with `failure` before the service acts (`afterMade` false)
    // or in place of its answer once the record is made.
    void ActorFailFirstNewUpload(bool afterMade, const FakeFailure& failure,
                                 std::atomic<bool>& met) {
        service_.SetRequestHook(
            {.before = [&met, afterMade, failure](FakeServiceRequest& request,
                                                  FakeModel&) -> std::optional<FakeFailure> {
                 if (afterMade || !ActorIsNewUpload(request) || met.exchange(true)) {
                     return std::nullopt;
                 }
                 return failure;
             },
             .after =
                 [&met, afterMade, failure](const FakeServiceRequest& request, FakeModel&,
                                            ScriptedHttpReply& reply) {
                     if (!afterMade || !ActorIsNewUpload(request) || met.exchange(true)) {
                         return;
                     }
                     if (failure.status) {
                         reply = fakeservice::FailureReply(failure);
                     } else {
                         reply.ending = failure.ending;
                     }
                 }});
    }
    // "Fresh.txt" made here goes up as new, the record made but its answer lost, and another
    // client revises that record right away; the run's report.
    std::string ActorLoseAnswerThenRevise() {
        testsupport::WriteFileBytes(Local("Fresh.txt"), kActorBytes);
        service_.SetRequestHook({.after = [](const FakeServiceRequest& request, FakeModel& model,
                                             ScriptedHttpReply& reply) {
            if (!ActorIsNewUpload(request)) {
                return;
            }
            reply = fakeservice::FailureReply(FakeFailure{.status = 504});
            for (auto& [uri, record] : model.records) {
                if (record.document == kActorBytes) {
                    fakeservice::ReviseDemoDocument(model, uri, kActorTheirs);
                }
            }
        }});
        const ChildResult lost = Sync();
        service_.SetRequestHook({});
        EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
        EXPECT_EQ(RecordsHolding(kActorTheirs).size(), 1U) << lost.out;
        return lost.out;
    }
    // A run killed while the first upload (`anyUpload`: of a revision too) is on its way.
    void ActorKillDuringNewUpload(bool anyUpload = false, bool afterMade = true) {
        KillDuring(
            [&](const FakeServiceRequest& request) {
                return anyUpload ? request.method == "POST" && request.path.ends_with("/Record")
                                 : ActorIsNewUpload(request);
            },
            afterMade);
    }
};

// A file never sent, in "Drafts" or in its synced sub-folder "Sub", when "Drafts" is moved into
// another container on the server; its first upload as new meets `failure`.
enum class ActorFailure { None, ResetAfterMade, ErrorAfterMade, ProxyBeforeMade, KillAfterMade };

struct ActorMovedCase {
    const char* name;
    bool inSubFolder;
    ActorFailure failure;
    int status;
};

class NeverSentInMovedFolder : public OtherActorsSync,
                               public testing::WithParamInterface<ActorMovedCase> {};

TEST_P(NeverSentInMovedFolder, EndsInOneRecordThereAndNoRunSucceedsBefore) {
    const ActorMovedCase test = GetParam();
    std::int64_t container = demo_.drafts;
    std::string relative = kActorDrafts;
    if (test.inSubFolder) {
        container = fakeservice::AddDemoContainer(
            *service_.Model(), demo_,
            {.title = "Sub", .number = "PA-1/1/9", .container = demo_.drafts});
        const ChildResult listed = Sync();
        ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
        relative += "/" + kActorSub;
        ASSERT_TRUE(fs::is_directory(Local(relative))) << listed.out;
    }
    testsupport::WriteFileBytes(Local(relative + "/Fresh.txt"), kActorBytes);
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    std::string reports;
    std::atomic<bool> met = false;
    switch (test.failure) {
        case ActorFailure::None:
            break;
        case ActorFailure::KillAfterMade:
            ActorKillDuringNewUpload();
            break;
        default: {
            const FakeFailure failure =
                test.failure == ActorFailure::ResetAfterMade
                    ? FakeFailure{.ending = ScriptedHttpReply::Ending::Reset}
                    : (test.failure == ActorFailure::ProxyBeforeMade
                           ? fakeservice::ProxyPage(test.status)
                           : ActorServiceError(test.status));
            ActorFailFirstNewUpload(test.failure != ActorFailure::ProxyBeforeMade, failure, met);
            const ChildResult failed = Sync();
            service_.SetRequestHook({});
            reports += failed.out + failed.err;
            EXPECT_TRUE(met) << reports;
            EXPECT_NE(failed.exitCode, 0) << reports;
        }
    }
    reports += RunsNoneCleanWhileUnsent(4, kActorBytes);
    EXPECT_EQ(ContainersHolding(kActorBytes), std::vector<std::int64_t>{container}) << reports;
    const std::string movedRelative =
        kActorMovedTo + (test.inSubFolder ? "/" + kActorSub : std::string()) + "/Fresh.txt";
    EXPECT_EQ(FilesHolding(kActorBytes), std::vector<std::string>{movedRelative}) << reports;
    const ChildResult last = Sync();
    EXPECT_EQ(last.exitCode, 0) << reports << last.out << last.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeverSentInMovedFolder,
    testing::Values(
        ActorMovedCase{"ResetAfterMade", false, ActorFailure::ResetAfterMade, 0},
        ActorMovedCase{"ServiceError503AfterMade", false, ActorFailure::ErrorAfterMade, 503},
        ActorMovedCase{"ServiceError500AfterMade", false, ActorFailure::ErrorAfterMade, 500},
        ActorMovedCase{"ProxyPageBeforeMade", false, ActorFailure::ProxyBeforeMade, 502},
        ActorMovedCase{"KilledAfterMade", false, ActorFailure::KillAfterMade, 0},
        ActorMovedCase{"InSubFolder", true, ActorFailure::None, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// "Drafts" moved on the server while "Draft.txt" is edited here and "Fresh.txt" was never sent;
// the run may be killed while the edit goes up (its record's revision made, or not yet). The
// runs after send the edit and the new file, each once, into the moved folder, and none exits 0
// before the new file is on the server.
struct ActorKillCase {
    const char* name;
    bool killed;
    bool afterMade;
};

class KilledInMovedFolder : public OtherActorsSync,
                            public testing::WithParamInterface<ActorKillCase> {};

TEST_P(KilledInMovedFolder, TheNeverSentFileStillGoesUp) {
    testsupport::WriteFileBytes(Local(kActorDrafts + "/Draft.txt"), kActorEdit);
    testsupport::WriteFileBytes(Local(kActorDrafts + "/Fresh.txt"), kActorBytes);
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    if (GetParam().killed) {
        ActorKillDuringNewUpload(true, GetParam().afterMade);
    }
    const std::string reports = RunsNoneCleanWhileUnsent(4, kActorBytes);
    EXPECT_EQ(ContainersHolding(kActorBytes), std::vector<std::int64_t>{demo_.drafts}) << reports;
    EXPECT_EQ(FilesHolding(kActorBytes), std::vector<std::string>{kActorMovedTo + "/Fresh.txt"})
        << reports;
    EXPECT_EQ(RecordsHolding(kActorEdit), std::vector<std::int64_t>{demo_.documents.at(4)})
        << reports;
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledInMovedFolder,
                         testing::Values(ActorKillCase{"NotKilled", false, false},
                                         ActorKillCase{"KilledBeforeRevisionMade", true, false},
                                         ActorKillCase{"KilledAfterRevisionMade", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A never-sent file's upload into the moved folder made its record but its answer was lost;
// then the folder is deleted on the server, with the record. The bytes are on no server: the
// file stays here, and nothing is made twice.
TEST_F(OtherActorsSync, NeverSentFileInFolderMovedThenDeletedAfterALostAnswerIsKeptHere) {
    testsupport::WriteFileBytes(Local(kActorDrafts + "/Fresh.txt"), kActorBytes);
    testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    std::atomic<bool> met = false;
    ActorFailFirstNewUpload(true, FakeFailure{.ending = ScriptedHttpReply::Ending::Reset}, met);
    const ChildResult lost = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(met) << lost.out;
    ASSERT_EQ(RecordsHolding(kActorBytes).size(), 1U) << lost.out;
    {
        fakeservice::FakeDemo demo = demo_;
        fakeservice::RemoveDemoRecord(*service_.Model(), demo, demo_.drafts);
    }
    std::string reports = lost.out;
    for (int run = 0; run < 3; ++run) {
        reports += Sync().out;
    }
    EXPECT_LE(RecordsHolding(kActorBytes).size(), 1U) << reports;
    EXPECT_FALSE(RecordsHolding(kActorBytes).empty() && FilesHolding(kActorBytes).empty())
        << reports;
}

// A new file's upload made its record, its answer lost, and the user revised that record from
// another client; then the read of its first revision is answered by a proxy's page (an error
// status, or 200 with the page as the search's body). The record is the file's: the file is not
// sent a second time, and stays here.
struct ActorProxyCase {
    const char* name;
    const char* endpoint;  // answered by the page
    int status;
};

class FirstRevisionAnsweredByAProxy : public OtherActorsSync,
                                      public testing::WithParamInterface<ActorProxyCase> {};

TEST_P(FirstRevisionAnsweredByAProxy, NothingIsSentTwice) {
    std::string reports = ActorLoseAnswerThenRevise();
    service_.Fail(GetParam().endpoint, fakeservice::ProxyPage(GetParam().status, 0));
    for (int run = 0; run < 2; ++run) {
        const ChildResult pass = Sync();
        reports += pass.out + pass.err;
    }
    EXPECT_EQ(ActorNewUploads(), 1) << reports << "sent a second time";
    EXPECT_TRUE(RecordsHolding(kActorBytes).empty()) << reports;
    EXPECT_EQ(testsupport::FileBytes(Local("Fresh.txt")), kActorBytes) << reports;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, FirstRevisionAnsweredByAProxy,
    testing::Values(ActorProxyCase{"SearchRevisions502", "SearchRevisions", 502},
                    ActorProxyCase{"ReadRevisionDocument502", "ReadRevisionDocument", 502},
                    ActorProxyCase{"SearchRevisions200", "SearchRevisions", 200}),
    [](const auto& info) { return std::string(info.param.name); });

// That record, then one of: the file deleted or edited here, before the run that takes the record
// up (its first revision read) or after it, the record also moved into the synced sub-folder
// "Drafts". Before, the revision made elsewhere is neither deleted on the server nor replaced
// without a conflict; the run that takes the record up brings it down over the unchanged file
// (its first revision), which the user then deletes or edits. An edit here is never lost, and
// nothing goes up as new a second time.
struct ActorTakenUpCase {
    const char* name;
    bool deleteHere;  // else edit
    bool beforeTakeUp;
    bool intoSubFolder;
};

class TakenUpRevisedRecord : public OtherActorsSync,
                             public testing::WithParamInterface<ActorTakenUpCase> {};

TEST_P(TakenUpRevisedRecord, TheRevisionMadeElsewhereSurvives) {
    const ActorTakenUpCase test = GetParam();
    std::string reports = ActorLoseAnswerThenRevise();
    if (test.intoSubFolder) {
        const std::int64_t revised = RecordsHolding(kActorTheirs).at(0);
        service_.Model()->Move(revised, demo_.drafts);
    }
    if (!test.beforeTakeUp) {
        reports += Sync().out;
        EXPECT_EQ(testsupport::FileBytes(Local("Fresh.txt")), kActorTheirs) << reports;
    }
    if (test.deleteHere) {
        fs::remove(Local("Fresh.txt"));
    } else {
        testsupport::WriteFileBytes(Local("Fresh.txt"), kActorEdit);
    }
    for (int run = 0; run < 3; ++run) {
        const ChildResult pass = Sync();
        reports += pass.out + pass.err;
    }
    if (test.beforeTakeUp) {
        EXPECT_EQ(RecordsHolding(kActorTheirs).size(), 1U) << reports;
        EXPECT_THAT(RequestsTo("DELETE", ""), testing::IsEmpty()) << reports;
    }
    if (!test.deleteHere) {
        EXPECT_FALSE(RecordsHolding(kActorEdit).empty() && FilesHolding(kActorEdit).empty())
            << reports;
    }
    EXPECT_EQ(ActorNewUploads(), test.deleteHere ? 1 : 1 + RecordsHolding(kActorEdit).size())
        << reports;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenUpRevisedRecord,
    testing::Values(ActorTakenUpCase{"DeletedAfterTakeUp", true, false, false},
                    ActorTakenUpCase{"EditedAfterTakeUp", false, false, false},
                    ActorTakenUpCase{"DeletedBeforeTakeUp", true, true, false},
                    ActorTakenUpCase{"EditedBeforeTakeUp", false, true, false},
                    ActorTakenUpCase{"DeletedBeforeTakeUpMovedToSubFolder", true, true, true},
                    ActorTakenUpCase{"EditedBeforeTakeUpMovedToSubFolder", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The user's second machine syncs the same tree into another folder. Each machine makes a
// "Fresh.txt" of its own bytes in "Drafts": moved on the server first (both files never sent),
// or in place with the first machine's upload refused by a proxy and the second machine's copy
// revised from a third client before the first machine's next run. Both files end on the
// server and on both machines, and no run exits 0 while its own file is on no server.
struct ActorTwoMachinesCase {
    const char* name;
    bool moved;
    bool firstRefused;
};

class TwoMachinesOneName : public OtherActorsSync,
                           public testing::WithParamInterface<ActorTwoMachinesCase> {
protected:
    ChildResult ActorSyncSecond() const {
        return testsupport::RunChild(LS_HOST_PROGRAM,
                                     {"--service-url", service_.BaseUrl(), second_}, Environment());
    }
    std::vector<std::string> ActorSecondFilesHolding(const std::string& bytes) const {
        std::vector<std::string> paths;
        for (const auto& [path, held] :
             testsupport::FilesBelow(second_, synchost::IsHostFileName)) {
            if (held == bytes) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    const std::string second_ = folder_.File("second");
};

TEST_P(TwoMachinesOneName, BothFilesReachTheServerAndBothMachines) {
    constexpr char kSecondBytes[] = "Made on the second machine.\n";
    constexpr char kSecondRevised[] = "Revised from a third client.\n";
    const ActorTwoMachinesCase test = GetParam();
    const ChildResult claimed = ActorSyncSecond();
    ASSERT_EQ(claimed.exitCode, 0) << claimed.out << claimed.err;
    const std::string relative = std::string(kProject) + "/" + kActorDrafts + "/Fresh.txt";
    testsupport::WriteFileBytes(destination_ + "/" + relative, kActorBytes);
    testsupport::WriteFileBytes(second_ + "/" + relative, kSecondBytes);
    std::string reports;
    if (test.moved) {
        testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
    }
    if (test.firstRefused) {
        service_.Fail("PostRecord", fakeservice::ProxyPage(502));
        const ChildResult refused = Sync();
        service_.ClearFailures();
        reports += "--- first machine, refused\n" + refused.out;
        EXPECT_NE(refused.exitCode, 0) << reports;
        const ChildResult sent = ActorSyncSecond();
        reports += "--- second machine\n" + sent.out;
        ASSERT_EQ(RecordsHolding(kSecondBytes).size(), 1U) << reports;
        const std::int64_t uri = RecordsHolding(kSecondBytes).at(0);
        fakeservice::ReviseDemoDocument(*service_.Model(), uri, kSecondRevised);
    }
    for (int round = 1; round <= 3; ++round) {
        const ChildResult first = Sync();
        const ChildResult second = ActorSyncSecond();
        reports += "--- round " + std::to_string(round) + " first exit " +
                   std::to_string(first.exitCode) + "\n" + first.out + "--- second exit " +
                   std::to_string(second.exitCode) + "\n" + second.out;
        EXPECT_FALSE(first.exitCode == 0 && RecordsHolding(kActorBytes).empty()) << reports;
    }
    const std::string secondLast = test.firstRefused ? kSecondRevised : kSecondBytes;
    EXPECT_EQ(RecordsHolding(kActorBytes).size(), 1U) << reports;
    EXPECT_EQ(RecordsHolding(secondLast).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(kActorBytes).size(), 1U) << reports;
    EXPECT_EQ(ActorSecondFilesHolding(kActorBytes).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(secondLast).size(), 1U) << reports;
    EXPECT_EQ(ActorSecondFilesHolding(secondLast).size(), 1U) << reports;
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoMachinesOneName,
                         testing::Values(ActorTwoMachinesCase{"FolderMoved", true, false},
                                         ActorTwoMachinesCase{"FirstRefusedSecondRevised", false,
                                                              true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
