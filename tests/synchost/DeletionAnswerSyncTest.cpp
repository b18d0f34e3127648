// A local deletion as the service answers it, in whole syncs: its own error (a 500, as it refuses
// a finalized record, one checked out to another user, one the user may not delete) names why
// and, where the record stays at the revision decided on, brings the document back next run;
// an answer that is not the service's is tried again; a file put back after a deletion whose
// answer was lost is kept and goes up as new, also where another user then moves or deletes its
// folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceCheckoutRule.h"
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
using testsupport::EndToEndSync;

const std::string kAnsweredPlan = std::string(testsupport::kProject) + "/Plan.txt";

class DeletionAnswerSync : public EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        plan_ = demo_.documents[0];
        planBytes_ = service_.Model()->records.at(plan_).document.value();
    }
    bool PlanOnServer() { return service_.Model()->records.contains(plan_); }
    // What each failure line of the deletion of "Plan.txt" in `report` says after its status.
    static std::vector<std::string> DeletionFailureTexts(const std::string& report) {
        std::vector<std::string> texts;
        for (const std::string& line :
             ReportedPaths(report, "FAILED deletion on the server of " + kAnsweredPlan + ": ")) {
            texts.push_back(line.substr(line.find(' ') + 1));
        }
        return texts;
    }
    // Why the fake refuses to delete "Plan.txt" now; "" when it does not.
    std::string PlanRefusal() {
        const auto model = service_.Model();
        const auto record = model->records.find(plan_);
        return record == model->records.end()
                   ? std::string()
                   : fakeservice::DeletionRefusal(*model, record->second);
    }
    // The deletion is served and its answer lost (a proxy's page), as is every answer after it;
    // those `failing` picks get that page before it too.
    void LoseTheDeleteAnswer(std::function<bool(const FakeServiceRequest&)> failing = {}) {
        service_.SetRequestHook(
            {.before = [this, failing](FakeServiceRequest& request,
                                       FakeModel&) -> std::optional<FakeFailure> {
                 if (deleted_ || (failing && failing(request))) {
                     return fakeservice::ProxyPage(502);
                 }
                 return std::nullopt;
             },
             .after =
                 [this](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                     if (request.endpoint == "DeleteRecord") {
                         reply = fakeservice::FailureReply(fakeservice::ProxyPage(502));
                         deleted_ = true;
                     }
                 }});
    }

    std::int64_t plan_ = 0;
    std::string planBytes_;
    std::atomic<bool> deleted_ = false;
};

// How the service or what stands before it answers the deletion of "Plan.txt".
struct AnswerCase {
    const char* name;
    std::function<void(fakeservice::FakeServiceApi&, std::int64_t)> answer;
    const char* reason;  // on the deletion's failure line; all it says where the fake does not
                         // refuse the deletion itself
    bool refused;        // the record stays: its document comes back
};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class DeletionAnswered : public DeletionAnswerSync,
                         public testing::WithParamInterface<AnswerCase> {};

// Refused with the service's error, the record stays at the revision decided on: the next run
// brings the document back and says why (the failure line holds the service's message alone,
// not its whole reply), and the run after goes through with nothing to do; the deletion's marks
// are gone, so that a later deletion by another user is not this host's. Any other answer is
// tried again, or, where the service acted before its error, is its deletion.
TEST_P(DeletionAnswered, SaysWhyAndSettles) {
    const AnswerCase& c = GetParam();
    fs::remove(Local("Plan.txt"));
    c.answer(service_, plan_);
    const ChildResult failed = Sync();
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_THAT(failed.out, HasSubstr("FAILED deletion on the server of " + kAnsweredPlan));
    EXPECT_THAT(failed.out, HasSubstr(c.reason)) << failed.out;
    const std::string refusal = PlanRefusal();
    EXPECT_THAT(DeletionFailureTexts(failed.out),
                testing::ElementsAre(refusal.empty() ? c.reason : refusal))
        << failed.out;
    service_.ClearFailures();
    service_.SetRequestHook({});

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(PlanOnServer(), c.refused);
    if (c.refused) {
        EXPECT_THAT(DownloadedPaths(next.out), testing::ElementsAre(kAnsweredPlan));
        EXPECT_THAT(next.out, HasSubstr("kept (its deletion refused by the server: brought back) " +
                                        kAnsweredPlan));
        EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), planBytes_);
    } else {
        EXPECT_FALSE(fs::exists(Local("Plan.txt")));
    }
    const ChildResult after = Sync();
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_TRUE(DownloadedPaths(after.out).empty()) << after.out;
    EXPECT_THAT(after.out, Not(HasSubstr("FAILED"))) << after.out;
    if (!c.refused) {
        return;
    }
    // Deleted by another since: removed here, not counted as this host's deletion.
    {
        fakeservice::FakeDemo demo = demo_;
        fakeservice::RemoveDemoRecord(*service_.Model(), demo, plan_);
    }
    const ChildResult another = Sync();
    EXPECT_EQ(another.exitCode, 0) << another.out << another.err;
    EXPECT_THAT(another.out,
                HasSubstr("removed here (gone from its folder on the server) " + kAnsweredPlan));
    EXPECT_THAT(another.out, Not(HasSubstr("deleted on the server " + kAnsweredPlan)));
}

void Finalize(fakeservice::FakeServiceApi& service, std::int64_t uri) {
    service.Model()->records.at(uri).properties["RecordDateFinalized"] =
        fakeservice::JsonDate("2024-04-10T13:00:00Z");
}

void CheckOutToAnother(fakeservice::FakeServiceApi& service, std::int64_t uri) {
    auto model = service.Model();
    const std::int64_t other = model->AddLocation({.name = "Olli Other"}).uri;
    fakeservice::FakeRecord& record = model->records.at(uri);
    record.properties["RecordIsCheckedOut"] = fakeservice::JsonPropertyValue(true);
    record.properties["RecordCheckedOutTo"] =
        fakeservice::JsonReference("Location", other, "Olli Other");
}

void DenyDelete(fakeservice::FakeServiceApi& service, std::int64_t uri) {
    service.Model()->records.at(uri).deleteDenied = true;
}

void ProxyPageOnDelete(fakeservice::FakeServiceApi& service, std::int64_t) {
    service.Fail("DeleteRecord", fakeservice::ProxyPage(502));
}

// The service deletes the record, then answers with its error.
void ErrorAfterDelete(fakeservice::FakeServiceApi& service, std::int64_t) {
    service.SetRequestHook(
        {.after = [](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
            if (request.endpoint == "DeleteRecord") {
                reply = fakeservice::ErrorReply(500, "ApplicationException", "Deadlock");
            }
        }});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DeletionAnswered,
    testing::Values(
        AnswerCase{"Finalized", Finalize, "is finalized and cannot be deleted", true},
        AnswerCase{"CheckedOutToAnother", CheckOutToAnother,
                   "is checked out to Olli Other and cannot be changed", true},
        AnswerCase{"NotTheUsersToDelete", DenyDelete, "You do not have permission to delete", true},
        AnswerCase{"ProxyPage", ProxyPageOnDelete,
                   "Bad Gateway (502): no answer of the service: tried again next run", false},
        AnswerCase{"ServiceErrorAfterItDeleted", ErrorAfterDelete, "Deadlock", false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

// This host's deletion went, its answer lost (a proxy's page), and nothing in that run proved the
// record gone (the proxy answered the rest of it too); the user puts the file back before the
// next run. The file is the user's: kept, and sent as new, never removed as deleted on the
// server.
TEST_F(DeletionAnswerSync, AFilePutBackAfterALostDeleteAnswerIsKeptAndSentAsNew) {
    fs::remove(Local("Plan.txt"));
    LoseTheDeleteAnswer();
    const ChildResult lost = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    ASSERT_FALSE(PlanOnServer());
    EXPECT_THAT(lost.out, Not(HasSubstr("deleted on the server " + kAnsweredPlan)));
    testsupport::WriteFileBytes(Local("Plan.txt"), planBytes_);

    const ChildResult back = Sync();
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), planBytes_);
    EXPECT_THAT(back.out, Not(HasSubstr("deleted on the server " + kAnsweredPlan)));
    EXPECT_THAT(back.out, HasSubstr("kept (put back here after its deletion was sent, its record "
                                    "deleted on the server: sent as new) " +
                                    kAnsweredPlan));
    EXPECT_EQ(RecordsHolding(planBytes_).size(), 1u);
    const ChildResult after = Sync();
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_EQ(RecordsHolding(planBytes_).size(), 1u);
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), planBytes_);
}

// This host's deletion is lost before the service acts, the user puts the file back, and another
// user moves the record into a folder this run lists first: no deletion of this host's went, so
// the file is the moved record's copy, not a document to send as a second record.
TEST_F(DeletionAnswerSync, AFilePutBackWhoseRecordMovedIsNoSecondRecord) {
    const std::int64_t draft = demo_.documents[4];
    const std::string bytes = service_.Model()->records.at(draft).document.value();
    const std::string path = Local(testsupport::kDrafts + "/Draft.txt");
    fs::remove(path);
    service_.Fail("DeleteRecord", fakeservice::ProxyPage(502, 0));
    const ChildResult lost = Sync();
    service_.ClearFailures();
    EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    ASSERT_TRUE(service_.Model()->records.contains(draft)) << lost.out;
    testsupport::WriteFileBytes(path, bytes);
    {
        auto model = service_.Model();
        model->Move(draft, demo_.projectA);
        model->Touch(draft);
    }

    const ChildResult moved = Sync();
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    EXPECT_EQ(RecordsHolding(bytes).size(), 1u) << moved.out;
    EXPECT_THAT(moved.out, Not(HasSubstr("deleted on the server"))) << moved.out;
    EXPECT_EQ(testsupport::FileBytes(Local("Draft.txt")), bytes);
}

// Another user moves "Draft.txt" up into the project; the run that takes it up there cannot list
// "Drafts", whose copy of it stays held. The user deletes the new copy, the deletion's answer is
// lost, and the user puts the file back. The stale copy, held when the deletion went, is no proof
// that the record moved there: the file is kept and sent as new, not removed as its copy.
TEST_F(DeletionAnswerSync, AStaleCopyElsewhereIsNoProofThatAFilePutBackMoved) {
    const std::int64_t draft = demo_.documents[4];
    const std::string bytes = service_.Model()->records.at(draft).document.value();
    {
        auto model = service_.Model();
        model->Move(draft, demo_.projectA);
        model->Touch(draft);
    }
    // "Drafts" cannot be listed.
    const std::int64_t drafts = demo_.drafts;
    LoseTheDeleteAnswer([drafts](const FakeServiceRequest& request) {
        return testsupport::IsListingOf(request, drafts);
    });
    const ChildResult taken = Sync();
    EXPECT_EQ(taken.exitCode, 1) << taken.out << taken.err;
    ASSERT_EQ(testsupport::FileBytes(Local("Draft.txt")), bytes) << taken.out;
    fs::remove(Local("Draft.txt"));
    const ChildResult deleted = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(deleted.exitCode, 1) << deleted.out << deleted.err;
    ASSERT_FALSE(service_.Model()->records.contains(draft)) << deleted.out;
    testsupport::WriteFileBytes(Local("Draft.txt"), bytes);

    const ChildResult back = Sync();
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_THAT(back.out, HasSubstr("kept (put back here after its deletion was sent, its record "
                                    "deleted on the server: sent as new) " +
                                    In("Draft.txt")));
    EXPECT_EQ(FilesHolding(bytes), std::vector<std::string>{In("Draft.txt")}) << back.out;
    EXPECT_EQ(RecordsHolding(bytes).size(), 1u) << back.out;
    const ChildResult after = Sync();
    EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
    EXPECT_EQ(RecordsHolding(bytes).size(), 1u) << after.out;
}

// How the deletion of "Draft.txt" sent from here was answered before the user put the file back.
enum class DraftDeletion {
    AnswerLost,                  // served, its answer a proxy's page, as is the rest of the run
    ServiceErrorAfterItDeleted,  // served, its answer the service's own 500
    Answered,                    // served and answered: the copy let go
    NotServed,                   // a proxy's page before the service acted: the record stays
};

struct PutBackCase {
    const char* name;
    DraftDeletion deletion;
    bool folderDeleted;  // "Drafts" deleted on the server, else moved to "Project B"
    // A document beside it edited here, its change's first upload after the move unanswered:
    // the folder stays held, its copies in step removed.
    bool changeUnanswered = false;
};

void PrintTo(const PutBackCase& c, std::ostream* out) {
    *out << c.name;
}

class PutBackInFolderGone : public DeletionAnswerSync,
                            public testing::WithParamInterface<PutBackCase> {
protected:
    // "Draft.txt" deleted here, its deletion answered as the case says, and the file put back;
    // then "Drafts" moved or deleted on the server.
    void PutDraftBackAndTakeItsFolder() {
        const PutBackCase& c = GetParam();
        if (c.changeUnanswered) {
            fakeservice::FakeDemo demo = demo_;
            fakeservice::AddDemoDocument(*service_.Model(), demo, demo_.drafts, "Second", "txt",
                                         "second\n");
            ASSERT_EQ(Sync().exitCode, 0);
        }
        fs::remove(Local(testsupport::kDrafts + "/Draft.txt"));
        if (c.deletion == DraftDeletion::AnswerLost) {
            LoseTheDeleteAnswer();
        } else if (c.deletion == DraftDeletion::ServiceErrorAfterItDeleted) {
            ErrorAfterDelete(service_, draft_);
        } else if (c.deletion == DraftDeletion::NotServed) {
            service_.Fail("DeleteRecord", fakeservice::ProxyPage(502, 0));
        }
        const ChildResult deleted = Sync();
        service_.SetRequestHook({});
        service_.ClearFailures();
        EXPECT_EQ(deleted.exitCode, c.deletion == DraftDeletion::Answered ? 0 : 1)
            << deleted.out << deleted.err;
        ASSERT_EQ(service_.Model()->records.contains(draft_),
                  c.deletion == DraftDeletion::NotServed)
            << deleted.out;
        testsupport::WriteFileBytes(Local(testsupport::kDrafts + "/Draft.txt"), bytes_);
        if (c.folderDeleted) {
            fakeservice::FakeDemo demo = demo_;
            fakeservice::RemoveDemoRecord(*service_.Model(), demo, demo_.drafts);
        } else {
            testsupport::MoveDraftsToProjectB(*service_.Model(), demo_);
        }
    }
    // Kept here and named in every run, on no server, and the runs settle.
    void ExpectKeptHere() {
        std::string reports;
        for (int run = 1; run <= 3; ++run) {
            const ChildResult pass = Sync();
            reports += pass.out + pass.err;
            EXPECT_EQ(FilesHolding(bytes_), std::vector<std::string>{draftHere_})
                << "run " << run << "\n"
                << reports;
        }
        EXPECT_THAT(reports,
                    HasSubstr("its folder gone from its folder on the server) " + draftHere_));
        EXPECT_TRUE(RecordsHolding(bytes_).empty()) << reports;
        const ChildResult after = Sync();
        EXPECT_EQ(after.exitCode, 0) << reports << after.out << after.err;
        EXPECT_EQ(FilesHolding(bytes_), std::vector<std::string>{draftHere_}) << after.out;
    }
    // In one record of the moved folder, no run exiting 0 before, its copy here where that folder
    // now is; sent as new unless its record stayed.
    void ExpectInTheMovedFolder() {
        const PutBackCase& c = GetParam();
        std::string reports;
        if (c.changeUnanswered) {
            testsupport::WriteFileBytes(Local(testsupport::kDrafts + "/Second.txt"), "edited\n");
            service_.Fail("PostRecord", fakeservice::ProxyPage(502));
            const ChildResult unanswered = Sync();
            service_.ClearFailures();
            reports = unanswered.out;
            EXPECT_EQ(unanswered.exitCode, 1) << reports << unanswered.err;
            EXPECT_EQ(FilesHolding(bytes_), std::vector<std::string>{draftHere_}) << reports;
        }
        reports += RunsNoneCleanWhileUnsent(3, bytes_);
        const std::string sentAsNew =
            "kept (put back here after its deletion was sent, its "
            "record deleted on the server: sent as new) " +
            draftHere_;
        if (c.deletion == DraftDeletion::NotServed) {
            EXPECT_THAT(reports, Not(HasSubstr(sentAsNew)));
            EXPECT_EQ(RecordsHolding(bytes_), std::vector<std::int64_t>{draft_}) << reports;
        } else if (c.deletion != DraftDeletion::Answered) {
            EXPECT_THAT(reports, HasSubstr(sentAsNew));
        }
        EXPECT_EQ(ContainersHolding(bytes_), std::vector<std::int64_t>{demo_.drafts}) << reports;
        const ChildResult after = Sync();
        EXPECT_EQ(after.exitCode, 0) << reports << after.out << after.err;
        EXPECT_THAT(after.out, Not(HasSubstr("uploaded new"))) << after.out;
        EXPECT_EQ(FilesHolding(bytes_),
                  std::vector<std::string>{"Demo/Project B [PB-1]/" + testsupport::kDrafts +
                                           "/Draft.txt"})
            << reports << after.out;
        EXPECT_EQ(RecordsHolding(bytes_).size(), 1U) << reports << after.out;
    }

    const std::int64_t draft_ = demo_.documents[4];
    const std::string bytes_ = service_.Model()->records.at(draft_).document.value();
    const std::string draftHere_ = In(testsupport::kDrafts + "/Draft.txt");
};

// The user deletes "Draft.txt", this host's deletion of it goes, and the user puts the file back;
// before the next run another user moves "Drafts" on the server, or deletes it. The file is the
// user's wherever its folder goes: it goes up as new into the moved folder and follows it there,
// no run exiting 0 before; with the folder deleted it is kept here and named, and the runs settle.
// A deletion the service never served left the record, which the file follows: no second record.
TEST_P(PutBackInFolderGone, IsKeptAndReachesTheServerWhereItsFolderIs) {
    PutDraftBackAndTakeItsFolder();
    if (HasFatalFailure()) {
        return;
    }
    if (GetParam().folderDeleted) {
        ExpectKeptHere();
    } else {
        ExpectInTheMovedFolder();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PutBackInFolderGone,
    testing::Values(
        PutBackCase{"AnswerLostFolderMoved", DraftDeletion::AnswerLost, false},
        PutBackCase{"AnswerLostFolderDeleted", DraftDeletion::AnswerLost, true},
        PutBackCase{"AnswerLostFolderMovedChangeUnanswered", DraftDeletion::AnswerLost, false,
                    true},
        PutBackCase{"ServiceErrorFolderMoved", DraftDeletion::ServiceErrorAfterItDeleted, false},
        PutBackCase{"ServiceErrorFolderDeleted", DraftDeletion::ServiceErrorAfterItDeleted, true},
        PutBackCase{"AnsweredFolderMoved", DraftDeletion::Answered, false},
        PutBackCase{"AnsweredFolderDeleted", DraftDeletion::Answered, true},
        PutBackCase{"NotServedFolderMoved", DraftDeletion::NotServed, false}),
    [](const testing::TestParamInfo<PutBackCase>& info) { return info.param.name; });

}  // namespace
