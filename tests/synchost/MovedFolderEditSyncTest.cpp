// A folder moved or deleted on the server while this host holds work in it: an edit of a
// document someone deleted there, or a file never sent, goes up as a new document of the folder,
// wherever that is now, once only, and the copy here follows the folder; in a folder deleted on
// the server it is kept here. Whatever a run meets (a refusal, a busy server, a kill), the bytes
// stay somewhere, go up at most once, and no run exits 0 while they sit here unsent in a folder
// that is still on the server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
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

constexpr char kEdit[] = "A second draft.\n";
using testsupport::kDrafts;
const std::string kMovedTo = "Demo/Project B [PB-1]/" + kDrafts;

// The service's own error with `status`, as it writes it.
FakeFailure ServiceError(int status) {
    return FakeFailure{
        .status = status,
        .body = fakeservice::JsonText(fakeservice::JsonError("ApplicationException", "Oops.")),
        .contentType = "application/json; charset=utf-8"};
}

using testsupport::IsNewUpload;

class MovedFolderSync : public testsupport::EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    // "Drafts" moved into a new container "Project B" of "Demo"; with `deleteDraft`,
    // "Draft.txt" deleted there too.
    void MoveDraftsAway(bool deleteDraft) {
        auto model = service_.Model();
        testsupport::MoveDraftsToProjectB(*model, demo_);
        if (deleteDraft) {
            fakeservice::FakeDemo demo = demo_;
            fakeservice::RemoveDemoRecord(*model, demo, demo_.documents.at(4));
        }
    }
    // "Drafts" deleted on the server, with what it holds.
    void DeleteDrafts() {
        fakeservice::FakeDemo demo = demo_;
        fakeservice::RemoveDemoRecord(*service_.Model(), demo, demo_.drafts);
    }
    // "Second" added to "Drafts" and synced, "Drafts" moved away, and a run killed right after
    // it removed the first of their copies here (`beforeKill` run before it); the uri of
    // "Second".
    std::int64_t KillRemovalOfMovedDraftsAfterOneCopy(const std::function<void()>& beforeKill = [] {
    }) {
        std::int64_t second = 0;
        {
            auto model = service_.Model();
            fakeservice::FakeDemo demo = demo_;
            second = fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Second", "txt",
                                                  "second\n");
        }
        EXPECT_EQ(Sync().exitCode, 0);
        MoveDraftsAway(false);
        beforeKill();
        const ChildResult killed = SyncWithShim(
            {{"LS_TORTURE_REMOVAL_ROOT", destination_}, {"LS_TORTURE_KILL_AFTER_REMOVAL", "1"}});
        EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
        return second;
    }
    // A run whose first upload the service takes but whose answer is lost (the connection
    // reset); it fails.
    ChildResult SyncLosingFirstUploadAnswer() {
        std::atomic<bool> met = false;
        service_.SetRequestHook(
            {.after = [&](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                if (IsNewUpload(request) && !met.exchange(true)) {
                    reply.ending = ScriptedHttpReply::Ending::Reset;
                }
            }});
        const ChildResult lost = Sync();
        service_.SetRequestHook({});
        EXPECT_TRUE(met) << lost.out;
        EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
        return lost;
    }
    void EditDraftHere() { testsupport::WriteFileBytes(Local(kDrafts + "/Draft.txt"), kEdit); }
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
    // Kept or sent once: at most one record holds `bytes`, and one does or a file here does.
    void ExpectKeptOrSentOnce(const std::string& bytes, const std::string& reports) {
        EXPECT_LE(RecordsHolding(bytes).size(), 1U) << reports;
        EXPECT_FALSE(RecordsHolding(bytes).empty() && FilesHolding(bytes).empty()) << reports;
    }
    // Four runs, after `reports`: the edit is kept or sent once, and a run after exits 0.
    void ExpectKeptOrSentOnceAndSettled(std::string reports) {
        for (int run = 1; run <= 4; ++run) {
            reports += Sync().out;
        }
        ExpectKeptOrSentOnce(kEdit, reports);
        const ChildResult last = Sync();
        EXPECT_EQ(last.exitCode, 0) << reports << last.out << last.err;
    }
    // One record holds `bytes`, filed in the moved folder, and the only copy here is `name` where
    // that folder now is.
    void ExpectInOneRecordFollowed(const std::string& bytes, const std::string& name,
                                   const std::string& reports) {
        EXPECT_EQ(ContainersHolding(bytes), std::vector<std::int64_t>{demo_.drafts}) << reports;
        EXPECT_EQ(FilesHolding(bytes), std::vector<std::string>{kMovedTo + "/" + name}) << reports;
    }
    // The edit is in one record, filed in the moved folder, and its copy here is where that
    // folder now is; a run after uploads nothing.
    void ExpectSentOnceAndFollowed(const std::string& reports) {
        EXPECT_EQ(ContainersHolding(kEdit), std::vector<std::int64_t>{demo_.drafts}) << reports;
        const ChildResult after = Sync();
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
        EXPECT_THAT(after.out, Not(HasSubstr("uploaded new"))) << after.out;
        EXPECT_FALSE(fs::exists(Local(kDrafts))) << reports << after.out;
        ExpectInOneRecordFollowed(kEdit, "Draft.txt", reports + after.out);
    }
};

// "Drafts" moved on the server and "Draft.txt" deleted there, edited here.
class MovedFolderEditSync : public MovedFolderSync {
protected:
    void SetUp() override {
        MovedFolderSync::SetUp();
        MoveDraftsAway(true);
        EditDraftHere();
    }
};

TEST_F(MovedFolderEditSync, TheEditGoesUpAsNewIntoTheFolderAndFollowsIt) {
    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out,
                HasSubstr("kept (changed here, its record deleted on the server: sent as new) " +
                          In(kDrafts + "/Draft.txt")));
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + In(kDrafts + "/Draft.txt")));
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
                     reply = fakeservice::FailureReply(ServiceError(lost.status));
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

// The upload as new answered with a busy server's 503 (before or after the record was made) or
// refused with the service's own 4xx error while the folder is still on the server: the edit
// ends in one record, its copy follows the folder, and no run before exits 0.
struct NewUploadAnswer {
    const char* name;
    int status;
    bool afterMade;
};

class MovedFolderNewUploadAnswered : public MovedFolderEditSync,
                                     public testing::WithParamInterface<NewUploadAnswer> {
protected:
    // The edit's first upload as new answered as `answer` says; then three plain runs.
    void SendAsNewAnsweredThenRun(const NewUploadAnswer& answer) {
        std::atomic<bool> met = false;
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
                 if (answer.afterMade || !IsNewUpload(request) || met.exchange(true)) {
                     return std::nullopt;
                 }
                 return ServiceError(answer.status);
             },
             .after =
                 [&](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                     if (!answer.afterMade || !IsNewUpload(request) || met.exchange(true)) {
                         return;
                     }
                     reply = fakeservice::FailureReply(ServiceError(answer.status));
                 }});
        const ChildResult failed = Sync();
        service_.SetRequestHook({});
        ASSERT_TRUE(met) << failed.out;
        EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
        const std::string reports = failed.out + RunsNoneCleanWhileUnsent(3, kEdit);
        EXPECT_EQ(RecordsHolding(kEdit).size(), 1U) << reports;
        EXPECT_EQ(FilesHolding(kEdit), std::vector<std::string>{kMovedTo + "/Draft.txt"})
            << reports;
    }
};

class MovedFolderBusy : public MovedFolderNewUploadAnswered {};

TEST_P(MovedFolderBusy, TheEditEndsInOneRecordAndNoRunSucceedsBefore) {
    SendAsNewAnsweredThenRun(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Answers, MovedFolderBusy,
                         testing::Values(NewUploadAnswer{"BusyBeforeMade", 503, false},
                                         NewUploadAnswer{"BusyAfterMade", 503, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal proves nothing was made, but the folder is still there: the document stays held
// and goes again next run.
class MovedFolderRefused : public MovedFolderNewUploadAnswered {};

TEST_P(MovedFolderRefused, TheEditIsSentAgainAndNoRunSucceedsBefore) {
    SendAsNewAnsweredThenRun(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Answers, MovedFolderRefused,
                         testing::Values(NewUploadAnswer{"BadRequest", 400, false},
                                         NewUploadAnswer{"NotFound", 404, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The upload as new on its way when the run is killed: before the service made the record, or
// after (its answer stalled). The runs after send it once and its copy follows the folder.
class MovedFolderKilled : public MovedFolderEditSync, public testing::WithParamInterface<bool> {};

TEST_P(MovedFolderKilled, TheEditEndsInOneRecord) {
    KillDuring(IsNewUpload, GetParam());
    const std::string reports = RunsNoneCleanWhileUnsent(3, kEdit);
    EXPECT_EQ(RecordsHolding(kEdit).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(kEdit), std::vector<std::string>{kMovedTo + "/Draft.txt"}) << reports;
}

INSTANTIATE_TEST_SUITE_P(Kills, MovedFolderKilled, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "AfterMade" : "BeforeMade");
});

// An edit's revision made but its answer lost (a reset after the service acted), and the user
// edits again before the next run: the revision on the server holds bytes this host sent, which
// is no conflict, and the second edit reaches the record, in a folder moved on the server as in
// one that stays; also when the second edit's first upload gets no answer either (a proxy's page
// before the service acts). No run exits 0 while the second edit is on no server.
struct SecondEditCase {
    const char* name;
    bool moved;
    bool secondUnanswered;
};

class SecondEditAfterALostAnswer : public MovedFolderSync,
                                   public testing::WithParamInterface<SecondEditCase> {};

TEST_P(SecondEditAfterALostAnswer, ReachesTheRecordWithoutAConflict) {
    constexpr char kFirst[] = "A first edit.\n";
    const SecondEditCase test = GetParam();
    if (test.moved) {
        MoveDraftsAway(false);
    }
    testsupport::WriteFileBytes(Local(kDrafts + "/Draft.txt"), kFirst);
    std::atomic<bool> lost = false;
    service_.SetRequestHook(
        {.after = [&](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
            if (request.endpoint == "PostRecord" && !lost.exchange(true)) {
                reply.ending = ScriptedHttpReply::Ending::Reset;
            }
        }});
    const ChildResult first = Sync();
    service_.SetRequestHook({});
    std::string reports = first.out;
    ASSERT_TRUE(lost) << reports;
    EXPECT_EQ(first.exitCode, 1) << reports << first.err;
    ASSERT_EQ(service_.Model()->records.at(demo_.documents.at(4)).document, kFirst) << reports;
    EditDraftHere();
    if (test.secondUnanswered) {
        service_.Fail("PostRecord", fakeservice::ProxyPage(502));
        const ChildResult unanswered = Sync();
        service_.ClearFailures();
        EXPECT_EQ(unanswered.exitCode, 1) << unanswered.out << unanswered.err;
        reports += unanswered.out;
    }
    reports += RunsNoneCleanWhileUnsent(2, kEdit);
    EXPECT_EQ(service_.Model()->records.at(demo_.documents.at(4)).document, kEdit) << reports;
    EXPECT_THAT(reports, Not(HasSubstr("conflict ("))) << reports;
    EXPECT_EQ(
        FilesHolding(kEdit),
        std::vector<std::string>{test.moved ? kMovedTo + "/Draft.txt" : In(kDrafts + "/Draft.txt")})
        << reports;
}

INSTANTIATE_TEST_SUITE_P(Cases, SecondEditAfterALostAnswer,
                         testing::Values(SecondEditCase{"MovedFolder", true, false},
                                         SecondEditCase{"MovedFolderSecondUnanswered", true, true},
                                         SecondEditCase{"Folder", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A conflict the listing found (another user's revision of "Draft.txt" there, an edit here)
// stands once "Drafts" moves on the server: the edit is not sent over the other revision, and
// each run names the conflict.
TEST_F(MovedFolderSync, AConflictTheListingFoundIsNotSentOverOnceItsFolderMoves) {
    constexpr char kTheirs[] = "Their draft.\n";
    const std::string conflict =
        "conflict (changed on both sides, kept as it is) " + In(kDrafts + "/Draft.txt");
    fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents.at(4), kTheirs);
    EditDraftHere();
    const ChildResult found = Sync();
    EXPECT_THAT(found.out, HasSubstr(conflict)) << found.out << found.err;
    MoveDraftsAway(false);
    for (int run = 1; run <= 2; ++run) {
        const ChildResult pass = Sync();
        EXPECT_THAT(pass.out, HasSubstr(conflict)) << run << pass.out << pass.err;
        EXPECT_EQ(service_.Model()->records.at(demo_.documents.at(4)).document, kTheirs)
            << run << pass.out;
    }
    EXPECT_EQ(FilesHolding(kEdit).size(), 1U);
}

// "Drafts" deleted on the server with its document, while "Draft.txt" was edited here: the edit
// is kept here or goes up once, and the runs settle (every upload into it is refused).
TEST_F(MovedFolderSync, AnEditInAFolderDeletedOnTheServerIsNeverLostNorSentTwice) {
    DeleteDrafts();
    EditDraftHere();
    ExpectKeptOrSentOnceAndSettled({});
}

// A new file in "Drafts" whose upload a busy server answered 503 before anything was made (its
// mark stays open), then "Drafts" deleted on the server: the file stays here or goes up once,
// and the runs settle.
TEST_F(MovedFolderSync, AMarkedFileInAFolderDeletedOnTheServerIsKeptAndTheRunsSettle) {
    testsupport::WriteFileBytes(Local(kDrafts + "/New.txt"), kEdit);
    service_.Fail("PostRecord", ServiceError(503));
    const ChildResult busy = Sync();
    service_.ClearFailures();
    ASSERT_EQ(busy.exitCode, 1) << busy.out << busy.err;
    ASSERT_TRUE(RecordsHolding(kEdit).empty()) << busy.out;
    DeleteDrafts();
    ExpectKeptOrSentOnceAndSettled(busy.out);
}

// "Drafts" deleted on the server, its new file's refusal proving it, then brought back there
// before the next run (its document stays deleted): it is synced as any folder again, its file
// goes up and the deleted document's copy goes.
TEST_F(MovedFolderSync, AFolderProvenDeletedThatComesBackIsSyncedAgain) {
    constexpr char kFresh[] = "A new file made here.\n";
    testsupport::WriteFileBytes(Local(kDrafts + "/Fresh.txt"), kFresh);
    const fakeservice::FakeRecord drafts = service_.Model()->records.at(demo_.drafts);
    DeleteDrafts();
    const ChildResult proven = Sync();
    ASSERT_EQ(proven.exitCode, 0) << proven.out << proven.err;
    ASSERT_THAT(proven.out, HasSubstr("kept (never sent, its folder gone from its folder on the "
                                      "server) " +
                                      In(kDrafts + "/Fresh.txt")));
    {
        auto model = service_.Model();
        model->records[demo_.drafts] = drafts;
        model->Touch(demo_.drafts);
    }
    const std::string reports = proven.out + SyncUntilClean(3);
    EXPECT_EQ(ContainersHolding(kFresh), std::vector<std::int64_t>{demo_.drafts}) << reports;
    EXPECT_FALSE(fs::exists(Local(kDrafts + "/Draft.txt"))) << reports;
}

// "Drafts" deleted on the server with its sub-container "Sub", whose document came down here,
// while this host holds work there: an edit of "Draft.txt", a file made in "Sub", or one there
// whose upload a busy server answered. The service finds neither container any more, which
// proves what they held gone: the first run keeps the work here, named, makes no record, tries
// no upload into "Sub" once "Drafts" is proven deleted, removes the copy of "Sub"'s document and
// exits 0, as do the runs after.
struct SubFolderWork {
    const char* name;
    bool editInFolder;
    bool newFileInSub;
    bool unanswered;  // the new file's upload answered 503 before "Drafts" went
};

class SubFolderOfFolderDeleted : public MovedFolderSync,
                                 public testing::WithParamInterface<SubFolderWork> {};

TEST_P(SubFolderOfFolderDeleted, TheWorkStaysNamedAndTheCopiesGo) {
    constexpr char kOld[] = "A document of the sub-folder.\n";
    constexpr char kFresh[] = "A new file made here.\n";
    const SubFolderWork work = GetParam();
    const std::string sub = kDrafts + "/Sub [PA-1 1 1]";
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        const std::int64_t subUri = fakeservice::AddDemoContainer(
            *model, demo, {.title = "Sub", .number = "PA-1/1/1", .container = demo_.drafts});
        fakeservice::AddDemoDocument(*model, demo, subUri, "Old", "txt", kOld);
    }
    std::string reports = Pass();
    ASSERT_EQ(testsupport::FileBytes(Local(sub + "/Old.txt")), kOld) << reports;
    if (work.editInFolder) {
        EditDraftHere();
    }
    if (work.newFileInSub) {
        testsupport::WriteFileBytes(Local(sub + "/New.txt"), kFresh);
    }
    if (work.unanswered) {
        service_.Fail("PostRecord", ServiceError(503));
        const ChildResult busy = Sync();
        service_.ClearFailures();
        ASSERT_EQ(busy.exitCode, 1) << busy.out << busy.err;
        reports += busy.out;
    }
    DeleteDrafts();
    service_.ClearRequests();
    for (int run = 1; run <= 3; ++run) {
        const ChildResult after = Sync();
        reports += after.out;
        EXPECT_EQ(after.exitCode, 0) << reports << after.err;
        EXPECT_FALSE(fs::exists(Local(sub + "/Old.txt"))) << reports;
    }
    for (const char* bytes : {kEdit, kFresh}) {
        EXPECT_TRUE(RecordsHolding(bytes).empty()) << reports;
    }
    EXPECT_EQ(FilesHolding(kEdit).size(), work.editInFolder ? 1U : 0U) << reports;
    EXPECT_EQ(FilesHolding(kFresh).size(), work.newFileInSub ? 1U : 0U) << reports;
    EXPECT_THAT(reports, HasSubstr("its folder gone from its folder on the server) ")) << reports;
    EXPECT_THAT(reports, Not(HasSubstr("sent as new"))) << reports;
    // The edit's upload as new proves "Drafts" deleted; the marked file's listing sends it again.
    const auto requests = service_.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), IsNewUpload),
              (work.editInFolder ? 1 : 0) + (work.unanswered ? 1 : 0))
        << reports;
}

INSTANTIATE_TEST_SUITE_P(
    Work, SubFolderOfFolderDeleted,
    testing::Values(SubFolderWork{"EditInFolder", true, false, false},
                    SubFolderWork{"EditInFolderNewFileInSubFolder", true, true, false},
                    SubFolderWork{"UnansweredNewFileInSubFolder", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Meanwhile a new "Draft.txt" was filed in the moved folder (another user's, or this user's
// other machine's edit sent there as new first). The edit here meets the name taken: both bytes
// stay, and no run exits 0 while the edit is on no server.
TEST_F(MovedFolderSync, AnEditSentAsNewIntoAMovedFolderWhereItsNameIsTakenIsNeverStranded) {
    constexpr char kTheirs[] = "Their new draft.\n";
    MoveDraftsAway(true);
    {
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*service_.Model(), demo, demo_.drafts, "Draft", "txt",
                                     kTheirs);
    }
    EditDraftHere();
    const std::string reports = RunsNoneCleanWhileUnsent(4, kEdit);
    EXPECT_EQ(RecordsHolding(kTheirs).size(), 1U) << reports;
    ExpectKeptOrSentOnce(kEdit, reports);
}

// Two sibling folders gone from "Project A" in one run, each holding an edit of a document the
// server deleted: "Drafts" moved to "Project B", "Notes" moved there too or deleted outright.
// Each edit ends in at most one record and is never lost; the moved folders' edits reach the
// server before any run exits 0.
class TwoFoldersGone : public MovedFolderSync, public testing::WithParamInterface<bool> {};

TEST_P(TwoFoldersGone, EachEditIsKeptOrSentOnce) {
    const bool notesMoved = GetParam();
    const std::string notes = "Notes [PA-1 2]";
    constexpr char kNoteEdit[] = "A note edited here.\n";
    std::int64_t notesUri = 0;
    std::int64_t note = 0;
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        notesUri = fakeservice::AddDemoContainer(
            *model, demo, {.title = "Notes", .number = "PA-1/2", .container = demo_.projectA});
        note = fakeservice::AddDemoDocument(*model, demo, notesUri, "Note", "txt", "A note.\n");
    }
    const ChildResult second = Sync();
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    ASSERT_TRUE(fs::exists(Local(notes + "/Note.txt"))) << second.out;
    MoveDraftsAway(true);
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        if (notesMoved) {
            model->Move(notesUri, model->records.at(demo_.drafts).container);
            model->Touch(notesUri);
            fakeservice::RemoveDemoRecord(*model, demo, note);
        } else {
            fakeservice::RemoveDemoRecord(*model, demo, notesUri);
        }
    }
    EditDraftHere();
    testsupport::WriteFileBytes(Local(notes + "/Note.txt"), kNoteEdit);
    const std::string reports = RunsNoneCleanWhileUnsent(4, kEdit);
    EXPECT_EQ(RecordsHolding(kEdit).size(), 1U) << reports;
    EXPECT_EQ(FilesHolding(kEdit), std::vector<std::string>{kMovedTo + "/Draft.txt"}) << reports;
    ExpectKeptOrSentOnce(kNoteEdit, reports);
    if (notesMoved) {
        EXPECT_EQ(RecordsHolding(kNoteEdit).size(), 1U) << reports;
        EXPECT_EQ(FilesHolding(kNoteEdit),
                  std::vector<std::string>{"Demo/Project B [PB-1]/" + notes + "/Note.txt"})
            << reports;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, TwoFoldersGone, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "BothMoved" : "OneMovedOneDeleted");
});

// A file made here in "Drafts" and never sent when "Drafts" goes from "Project A" on the server:
// moved (its first upload refused, or its answer lost, or neither), it goes up as new into the
// folder where it now is and its copy follows the folder, no run exiting 0 before; deleted, it is
// kept here and the runs settle.
struct NeverSentCase {
    const char* name;
    bool deleted;
    int refusedOnce;  // the status of the service's refusal of its first upload; 0: none
    bool lostOnce;    // the answer of its first upload lost after the record was made
};

class NeverSentFileInFolderGone : public MovedFolderSync,
                                  public testing::WithParamInterface<NeverSentCase> {};

TEST_P(NeverSentFileInFolderGone, GoesUpIntoTheMovedFolderOrIsKept) {
    constexpr char kFresh[] = "A new file made here.\n";
    const NeverSentCase test = GetParam();
    testsupport::WriteFileBytes(Local(kDrafts + "/Fresh.txt"), kFresh);
    if (test.deleted) {
        DeleteDrafts();
    } else {
        MoveDraftsAway(false);
    }
    if (test.refusedOnce != 0) {
        service_.Fail("PostRecord", ServiceError(test.refusedOnce));
        const ChildResult refused = Sync();
        service_.ClearFailures();
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    }
    std::string earlier;
    if (test.lostOnce) {
        // A read in "Project A" fails too: its next listing is a full one, after which no
        // incremental listing tells again that "Drafts" went.
        fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents.at(0), "revised\n");
        service_.Fail("ReadDocument", ServiceError(500));
        const ChildResult lost = SyncLosingFirstUploadAnswer();
        ASSERT_FALSE(HasFailure());
        earlier = lost.out;
    }
    if (test.deleted) {
        // The upload's refusal, and a read of the folder's record, prove it deleted: no failure.
        const ChildResult first = Sync();
        EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
        EXPECT_THAT(first.out, HasSubstr("kept (never sent, its folder gone from its folder on "
                                         "the server) " +
                                         In(kDrafts + "/Fresh.txt")));
        const ChildResult after = Sync();
        EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
        const std::string reports = first.out + after.out;
        EXPECT_TRUE(RecordsHolding(kFresh).empty()) << reports;
        EXPECT_EQ(FilesHolding(kFresh), std::vector<std::string>{In(kDrafts + "/Fresh.txt")})
            << reports;
        EXPECT_THAT(RequestsTo("POST", "/Record"), testing::SizeIs(1)) << reports;
        return;
    }
    const std::string reports = earlier + RunsNoneCleanWhileUnsent(3, kFresh);
    if (!test.lostOnce) {
        EXPECT_THAT(reports, HasSubstr("uploaded new " + In(kDrafts + "/Fresh.txt")));
    }
    ExpectInOneRecordFollowed(kFresh, "Fresh.txt", reports);
    const ChildResult after = Sync();
    EXPECT_EQ(after.exitCode, 0) << reports << after.out << after.err;
    EXPECT_THAT(after.out, Not(HasSubstr("uploaded new"))) << after.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, NeverSentFileInFolderGone,
                         testing::Values(NeverSentCase{"Moved", false, 0, false},
                                         NeverSentCase{"MovedRefusedOnce", false, 400, false},
                                         NeverSentCase{"MovedAnswerLost", false, 0, true},
                                         NeverSentCase{"Deleted", true, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Drafts" moved on the server; the run that removes its copies here is killed right after the
// first removal, and "Drafts" is moved back. The run after cannot send the change made
// meanwhile to the copy left (its answer lost), so the folder stays held: the copy the stopped
// run removed is no deletion here. Its record is not deleted on the server, and comes down again.
TEST_F(MovedFolderSync, ACopyAStoppedRemovalTookIsNotDeletedOnTheServer) {
    const std::int64_t second = KillRemovalOfMovedDraftsAfterOneCopy();
    ASSERT_FALSE(HasFailure());
    const std::string draft = Local(kDrafts + "/Draft.txt");
    const std::string left = fs::exists(draft) ? draft : Local(kDrafts + "/Second.txt");
    ASSERT_TRUE(fs::exists(left));
    {
        auto model = service_.Model();
        model->Move(demo_.drafts, demo_.projectA);
        model->Touch(demo_.drafts);
    }
    testsupport::WriteFileBytes(left, kEdit);
    const ChildResult lost = SyncLosingFirstUploadAnswer();
    ASSERT_FALSE(HasFailure());

    const std::string reports = lost.out + SyncUntilClean(3);
    EXPECT_THAT(reports, Not(HasSubstr("deleted on the server"))) << reports;
    for (const std::int64_t uri : {demo_.documents.at(4), second}) {
        EXPECT_TRUE(service_.Model()->records.contains(uri)) << reports;
    }
    EXPECT_TRUE(fs::exists(draft) && fs::exists(Local(kDrafts + "/Second.txt"))) << reports;
}

// The same stopped removal, "Drafts" left where it moved: a file made here in it meanwhile goes
// up as new into the moved folder, no run exiting 0 before, and every record stays. The new file
// takes the inode number of the copy removed (as a file system may give a new file), which does
// not make it that copy renamed.
TEST_F(MovedFolderSync, AFileMadeAfterAStoppedRemovalTookACopyGoesUp) {
    constexpr char kFresh[] = "A new file made here.\n";
    // A second name for each copy outside, so that the removed one's inode stays for the new
    // file.
    const std::vector<std::string> names = {"Draft.txt", "Second.txt"};
    const std::int64_t second = KillRemovalOfMovedDraftsAfterOneCopy([&] {
        for (const std::string& name : names) {
            fs::create_hard_link(Local(kDrafts + "/" + name), folder_.File(name));
        }
    });
    ASSERT_FALSE(HasFailure());
    const auto removed = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
        return !fs::exists(Local(kDrafts + "/" + name));
    });
    ASSERT_NE(removed, names.end());
    testsupport::WriteFileBytes(folder_.File(*removed), kFresh);
    fs::rename(folder_.File(*removed), Local(kDrafts + "/Fresh.txt"));

    const std::string reports = RunsNoneCleanWhileUnsent(3, kFresh);
    ExpectInOneRecordFollowed(kFresh, "Fresh.txt", reports);
    EXPECT_THAT(reports, Not(HasSubstr("deleted on the server"))) << reports;
    for (const std::int64_t uri : {demo_.documents.at(4), second}) {
        EXPECT_TRUE(service_.Model()->records.contains(uri)) << reports;
    }
}

}  // namespace
