// The search for a marked file's record across the repository: a record found there stands for
// one marked file only, a file whose upload made nothing is never let go, and a copy let go is
// brought down where its record is filed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeRecord;
using fakeservice::FakeServiceRequest;
using fakeservice::ScriptedHttpReply;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;
using testsupport::kProject;

class FoundElsewhereSync : public testsupport::EndToEndSync {
protected:
    static bool IsUploadOf(const FakeServiceRequest& request, const std::string& name) {
        return request.method == "POST" && request.path.ends_with("/Record") &&
               request.body.find("filename=") != std::string::npos &&
               request.body.find(fs::path(name).filename().string()) != std::string::npos;
    }
    // The service's own error on an upload, the record not made (the mark stays).
    static FakeFailure Refusal() {
        return {.status = 500,
                .body = fakeservice::JsonText(
                    fakeservice::JsonError("ApplicationException", "Refused.")),
                .contentType = "application/json"};
    }
    // One run in which the upload of `lost` makes its record but its answer is lost, and the
    // upload of `refused` is answered with the service's error, nothing made.
    void SyncLosingOneRefusingOther(const std::string& lost, const std::string& refused) {
        service_.SetRequestHook(
            {.before = [refused](FakeServiceRequest& request,
                                 FakeModel&) -> std::optional<FakeFailure> {
                 if (IsUploadOf(request, refused)) {
                     return Refusal();
                 }
                 return std::nullopt;
             },
             .after =
                 [lost](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                     if (IsUploadOf(request, lost)) {
                         reply = fakeservice::FailureReply(FakeFailure{.status = 504});
                     }
                 }});
        EXPECT_NE(Sync().exitCode, 0);
        service_.SetRequestHook({});
    }
    // "Once.txt" (new) goes up with its answer lost, and the record it made is then moved out of
    // the tree; that record's uri.
    std::int64_t LoseAnswerAndMoveOut() {
        const std::int64_t archive =
            AddDemoContainer(*service_.Model(), demo_, {.title = "Archive", .number = "AR-1"});
        Pass();
        testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
        service_.SetRequestHook(
            {.after = [](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
                if (IsUploadOf(request, "Once.txt")) {
                    reply = fakeservice::FailureReply(FakeFailure{.status = 504});
                }
            }});
        EXPECT_NE(Sync().exitCode, 0);
        service_.SetRequestHook({});
        EXPECT_EQ(Holding("once\n").size(), 1u);
        const std::int64_t made = Holding("once\n").at(0).uri;
        service_.Model()->Move(made, archive);
        return made;
    }
    // The records whose document holds `bytes`, wherever they are filed.
    std::vector<FakeRecord> Holding(const std::string& bytes) {
        std::vector<FakeRecord> found;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.document && *record.document == bytes) {
                found.push_back(record);
            }
        }
        return found;
    }
};

struct TwoFilesCase {
    const char* name;
    const char* lost;     // its upload made a record, the answer lost
    const char* refused;  // its upload made nothing
};

class OneRecordTwoMarkedFiles : public FoundElsewhereSync,
                                public testing::WithParamInterface<TwoFilesCase> {};

// Two new files of equal bytes: one upload made a record (answer lost), the other made nothing.
// The one record found stands for one file; the other file is still here, and goes up.
TEST_P(OneRecordTwoMarkedFiles, TheFileWhoseUploadMadeNothingIsNotLetGo) {
    const TwoFilesCase& c = GetParam();
    Pass();
    testsupport::WriteFileBytes(Local(c.lost), "same\n");
    testsupport::WriteFileBytes(Local(c.refused), "same\n");
    SyncLosingOneRefusingOther(c.lost, c.refused);
    ASSERT_EQ(Holding("same\n").size(), 1u);

    const ChildResult next = Sync();
    const ChildResult after = Sync();
    EXPECT_TRUE(fs::exists(Local(c.lost))) << next.out;
    EXPECT_TRUE(fs::exists(Local(c.refused))) << next.out << after.out;
    // Two files here, two records there once settled; or the run says it is not done.
    EXPECT_TRUE(Holding("same\n").size() == 2u || after.exitCode != 0) << next.out << after.out;
    EXPECT_THAT(next.out, Not(HasSubstr("moved on the server " + In(c.refused))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneRecordTwoMarkedFiles,
    testing::Values(TwoFilesCase{"SameFolder", "A.txt", "B.txt"},
                    TwoFilesCase{"SameFolderOtherOrder", "B.txt", "A.txt"},
                    TwoFilesCase{"RecordInSubFolder", "Drafts [PA-1 1]/A.txt", "B.txt"}),
    [](const testing::TestParamInfo<TwoFilesCase>& info) { return info.param.name; });

// A lost answer's record moved out of the tree and revised there by the user's other client:
// its first revision held the file's bytes, so the file is not sent again, no run after tells
// the user to send it as new, and the copy here, that first revision, goes with its record.
TEST_F(FoundElsewhereSync, ARevisedRecordFoundElsewhereIsNotSentAgainAsNew) {
    const std::int64_t made = LoseAnswerAndMoveOut();
    fakeservice::ReviseDemoDocument(*service_.Model(), made, "their revision\n");

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("uploaded new"))) << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("to send it as new"))) << next.out;
    EXPECT_THAT(next.out, HasSubstr("filed in")) << next.out;
    EXPECT_FALSE(fs::exists(Local("Once.txt"))) << next.out;
}

// A lost answer's record moved, with its date kept, into a synced sub-folder that a later
// change there had already listed past: the copy here goes only where that folder brings the
// record down, or it is still here.
TEST_F(FoundElsewhereSync, ACopyLetGoForASyncedFolderIsBroughtDownThere) {
    service_.Model()->uploadTime = "";
    Pass();
    testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
    const std::int64_t draft = demo_.documents.at(4);
    service_.SetRequestHook({.after = [draft](const FakeServiceRequest& request, FakeModel& model,
                                              ScriptedHttpReply& reply) {
        if (IsUploadOf(request, "Once.txt")) {
            reply = fakeservice::FailureReply(FakeFailure{.status = 504});
            fakeservice::ReviseDemoDocument(model, draft, "later in drafts\n");
        }
    }});
    EXPECT_NE(Sync().exitCode, 0);
    service_.SetRequestHook({});
    ASSERT_EQ(Holding("once\n").size(), 1u);
    const std::int64_t made = Holding("once\n").at(0).uri;
    service_.Model()->Move(made, demo_.drafts);

    const ChildResult next = Sync();
    const ChildResult after = Sync();
    EXPECT_EQ(Holding("once\n").size(), 1u) << next.out;
    const testsupport::Tree here = LocalTree();
    const bool somewhere =
        here.contains(In("Once.txt")) || here.contains(In("Drafts [PA-1 1]/Once.txt"));
    EXPECT_TRUE(somewhere) << next.out << after.out;
}

// Behind a proxy that drops the service's Date (from the first run, or only after a first run
// with it), a new file's upload gets no answer: its record made and then moved out of the tree,
// or nothing made. Its mark has no time, so no search across the repository asks for every
// record this user made; the folder does not hold the record, so the file is held back, named:
// sent again, it might make a second record. Nor is a record this user made elsewhere in the
// folder and revised since taken for the file's (no search read its first revision): it comes
// down under its own name.
struct WithoutADateCase {
    const char* name;
    bool firstRunDated;
    bool made;
    bool anotherRevised = false;
};

class WithoutADate : public FoundElsewhereSync,
                     public testing::WithParamInterface<WithoutADateCase> {};

TEST_P(WithoutADate, NoSearchOfEveryRecordAndNoSecondRecord) {
    const WithoutADateCase c = GetParam();
    const std::int64_t archive =
        AddDemoContainer(*service_.Model(), demo_, {.title = "Archive", .number = "AR-1"});
    const auto undated = [](const FakeServiceRequest&, FakeModel&, ScriptedHttpReply& reply) {
        std::erase_if(reply.headers, [](const auto& header) { return header.first == "Date"; });
    };
    if (!c.firstRunDated) {
        service_.SetRequestHook({.after = undated});
    }
    Pass();
    testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
    service_.SetRequestHook({.before = [made = c.made](FakeServiceRequest& request,
                                                       FakeModel&) -> std::optional<FakeFailure> {
                                 if (!made && IsUploadOf(request, "Once.txt")) {
                                     return fakeservice::ProxyPage(502);
                                 }
                                 return std::nullopt;
                             },
                             .after =
                                 [undated](const FakeServiceRequest& request, FakeModel& model,
                                           ScriptedHttpReply& reply) {
                                     if (IsUploadOf(request, "Once.txt")) {
                                         reply =
                                             fakeservice::FailureReply(FakeFailure{.status = 504});
                                     }
                                     undated(request, model, reply);
                                 }});
    EXPECT_NE(Sync().exitCode, 0);
    service_.SetRequestHook({.after = undated});
    ASSERT_EQ(Holding("once\n").size(), c.made ? 1u : 0u);
    if (c.made) {
        const std::int64_t record = Holding("once\n").at(0).uri;
        service_.Model()->Move(record, archive);
    }
    if (c.anotherRevised) {
        fakeservice::FakeDemo demo = demo_;
        const std::int64_t other = fakeservice::AddDemoDocument(
            *service_.Model(), demo, demo_.projectA, "Other", "txt", "other\n");
        fakeservice::ReviseDemoDocument(*service_.Model(), other, "other, revised\n");
    }
    service_.ClearRequests();

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 1) << next.out;
    EXPECT_THAT(next.out, HasSubstr("held back (not sent) " + In("Once.txt") +
                                    ": its folder "
                                    "holds no record its last upload made"))
        << next.out;
    EXPECT_EQ(Holding("once\n").size(), c.made ? 1u : 0u) << next.out;
    EXPECT_EQ(testsupport::FileBytes(Local("Once.txt")), "once\n");
    for (const FakeServiceRequest& request : service_.Requests()) {
        EXPECT_THAT(request.Query("q"), Not(HasSubstr("creator:"))) << request.path;
    }
    if (c.anotherRevised) {
        EXPECT_EQ(testsupport::FileBytes(Local("Other.txt")), "other, revised\n") << next.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutADate,
                         testing::Values(WithoutADateCase{"NotMade", false, false},
                                         WithoutADateCase{"MadeAndMovedOut", true, true},
                                         WithoutADateCase{"NotMadeAnotherRevised", false, false,
                                                          true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AfterKillCase {
    const char* name;
    const char* newFile;  // made here after the killed run, with the bytes of the one let go
};

class KilledAfterLettingACopyGo : public FoundElsewhereSync,
                                  public testing::WithParamInterface<AfterKillCase> {};

// A lost answer's record moved out of the tree; the run that finds it is killed right after
// removing the copy here, before the mark goes. A new file of the same bytes made meanwhile, under
// another name or the same one, is no upload's: the run after keeps it and sends it.
TEST_P(KilledAfterLettingACopyGo, AnotherFileOfItsBytesIsNotLetGo) {
    LoseAnswerAndMoveOut();
    const ChildResult killed = SyncWithShim(
        {{"LS_TORTURE_REMOVAL_ROOT", destination_}, {"LS_TORTURE_KILL_AFTER_REMOVAL", "1"}});
    ASSERT_FALSE(fs::exists(Local("Once.txt"))) << killed.out << killed.err;
    testsupport::WriteFileBytes(Local(GetParam().newFile), "once\n");

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out;
    EXPECT_TRUE(fs::exists(Local(GetParam().newFile))) << killed.out << next.out;
    EXPECT_THAT(next.out, HasSubstr("uploaded new " + In(GetParam().newFile) + "\n"));
    EXPECT_EQ(Holding("once\n").size(), 2u) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAfterLettingACopyGo,
                         testing::Values(AfterKillCase{"AnotherName", "Twice.txt"},
                                         AfterKillCase{"SameName", "Once.txt"}),
                         [](const testing::TestParamInfo<AfterKillCase>& info) {
                             return info.param.name;
                         });

}  // namespace
