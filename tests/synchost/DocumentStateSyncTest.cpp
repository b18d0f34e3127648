// Each document's state decided from its contents, in whole syncs against the fake ServiceAPI:
// equal bytes are in step whatever the dates say, an own upload is not fetched back, a change on
// the server is seen however close in time to the last listing, a conflict stands only where
// both sides changed to different bytes, an edit beats a deletion, and a record is made once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include "fakeservice/FakeServiceReplies.h"
#include "synchost/HostState.h"
#include "synchost/ReportLines.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeModel;
using fakeservice::FakeRecord;
using fakeservice::FakeServiceRequest;
using fakeservice::ScriptedHttpReply;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::ChildResult;
using testsupport::kProject;

class DocumentStateSync : public testsupport::EndToEndSync {
protected:
    // A pass that changes nothing: no transfer, deletion or conflict, nothing read.
    void ExpectQuiet() {
        service_.ClearRequests();
        const std::string report = Pass();
        for (const char* kind : {"downloaded ", "uploaded ", "deleted ", "conflict ", "FAILED "}) {
            EXPECT_THAT(ReportedPaths(report, kind), IsEmpty()) << kind << "\n" << report;
        }
        EXPECT_THAT(RequestsTo("GET", "/file/document"), IsEmpty()) << report;
        EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty()) << report;
    }

    // A pass that finds the document in step, with no conflict, nothing fetched or sent, and
    // a quiet pass after it.
    void ExpectInStepAgain() {
        service_.ClearRequests();
        const std::string again = Pass();
        EXPECT_THAT(again, Not(HasSubstr("conflict (")));
        EXPECT_THAT(DownloadedPaths(again), IsEmpty());
        EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty());
        ExpectQuiet();
    }

    // The records of "Project A" titled `title`.
    std::vector<FakeRecord> Titled(const std::string& title) {
        std::vector<FakeRecord> found;
        auto model = service_.Model();
        for (const auto& [uri, record] : model->records) {
            if (record.container == demo_.projectA && record.title == title) {
                found.push_back(record);
            }
        }
        return found;
    }
    std::string ServerBytes(std::int64_t uri) {
        return service_.Model()->records.at(uri).document.value_or("");
    }
    std::int64_t Plan() const { return demo_.documents.at(0); }
    // The uris of the records filed in "Project A".
    std::set<std::int64_t> RecordsOfProject() {
        std::set<std::int64_t> uris;
        auto model = service_.Model();
        for (const auto& [uri, record] : model->records) {
            if (record.container == demo_.projectA) {
                uris.insert(uri);
            }
        }
        return uris;
    }

    static bool IsUpload(const FakeServiceRequest& request) {
        return request.method == "POST" && request.path.ends_with("/Record") &&
               request.body.find("filename=") != std::string::npos;
    }
    // A hook that answers each upload, once the service took it, with `status`.
    static auto LostUploadAnswer(int status) {
        return [status](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
            if (IsUpload(request)) {
                reply = fakeservice::FailureReply(FakeFailure{.status = status});
            }
        };
    }
    void LoseUploadAnswers(int status) {
        service_.SetRequestHook({.after = LostUploadAnswer(status)});
    }
    // A sync whose uploads' answers are lost once the service made their records: it fails.
    void SyncLosingUploadAnswers() {
        LoseUploadAnswers(504);
        EXPECT_NE(Sync().exitCode, 0);
        service_.SetRequestHook({});
    }
    // The service's own refusal.
    static FakeFailure Refusal() {
        return {.status = 500,
                .body = fakeservice::JsonText(
                    fakeservice::JsonError("ApplicationException", "Refused.")),
                .contentType = "application/json"};
    }
    // Uploads answered with the service's refusal, the record not made.
    void RefuseUploads() { service_.Fail("PostRecord", Refusal()); }
    // A document this user files in `container` from another client; its uri.
    std::int64_t FiledElsewhere(std::int64_t container, const std::string& title,
                                const std::string& bytes) {
        fakeservice::FakeDemo demo = demo_;
        return AddDemoDocument(*service_.Model(), demo, container, title, "txt", bytes);
    }
};

TEST_F(DocumentStateSync, AnEditOfANewFileGoesUpAndThePassAfterIsQuiet) {
    Pass();
    testsupport::WriteFileBytes(Local("New.txt"), "one\n");
    EXPECT_THAT(Pass(), HasSubstr("uploaded new " + In("New.txt") + "\n"));
    testsupport::WriteFileBytes(Local("New.txt"), "one\ntwo\n");
    const std::string edit = Pass();
    EXPECT_THAT(edit, HasSubstr("uploaded change " + In("New.txt") + "\n"));
    EXPECT_THAT(edit, Not(HasSubstr("conflict (")));
    EXPECT_THAT(DownloadedPaths(edit), IsEmpty());
    ExpectQuiet();
    const std::vector<FakeRecord> records = Titled("New");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].document, "one\ntwo\n");
}

TEST_F(DocumentStateSync, TwoUploadsInOneSecondLeaveNoConflict) {
    // Full listings: every record is listed on every pass.
    testsupport::WriteFileBytes(folder_.File("hkcu.reg"),
                                testsupport::UserSettings({"\"KIVO.Log.Error\"=dword:00000001"}));
    Pass();
    // Every upload is stamped with the same second.
    service_.Model()->uploadTime = "2024-05-02T10:15:30Z";
    for (const char* bytes : {"first\n", "second\n", "third\n"}) {
        testsupport::WriteFileBytes(Local("Plan.txt"), bytes);
        const std::string report = Pass();
        EXPECT_THAT(report, HasSubstr("uploaded change " + In("Plan.txt") + "\n"));
        EXPECT_THAT(report, Not(HasSubstr("conflict ("))) << report;
    }
    ExpectQuiet();
    EXPECT_EQ(ServerBytes(Plan()), "third\n");
}

// A revision whose answer never came (an error after the service made it, or a run killed
// then) finds the server holding the local bytes: in step, no conflict, nothing sent again.
TEST_F(DocumentStateSync, ARevisionWhoseAnswerWasLostIsInStepAfterwards) {
    Pass();
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine\n");
    LoseUploadAnswers(500);
    const ChildResult lost = Sync();
    EXPECT_THAT(lost.out, HasSubstr("FAILED upload of the change of " + In("Plan.txt")));
    service_.SetRequestHook({});
    ASSERT_EQ(ServerBytes(Plan()), "mine\n");

    ExpectInStepAgain();
}

// The same, with the file edited again before the next pass: the server's revision is this
// host's own, so the new edit goes up, no conflict.
TEST_F(DocumentStateSync, AnEditAfterARevisionWhoseAnswerWasLostGoesUp) {
    Pass();
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine\n");
    LoseUploadAnswers(500);
    EXPECT_NE(Sync().exitCode, 0);
    service_.SetRequestHook({});
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine, and more\n");
    const std::string again = Pass();
    EXPECT_THAT(again, HasSubstr("uploaded change " + In("Plan.txt") + "\n"));
    EXPECT_THAT(again, Not(HasSubstr("conflict (")));
    EXPECT_EQ(ServerBytes(Plan()), "mine, and more\n");
    ExpectQuiet();
}

TEST_F(DocumentStateSync, ARunKilledAfterTheServiceTookARevisionIsInStepAfterwards) {
    Pass();
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine\n");
    service_.Fail("PostRecord", FakeFailure{.ending = ScriptedHttpReply::Ending::StallMidBody});
    {
        const auto killed = StartSync();
        ASSERT_TRUE(AwaitRequests("PostRecord", 1));
        killed->Signal(SIGKILL);
        killed->Wait();
    }
    ASSERT_EQ(ServerBytes(Plan()), "mine\n");
    ExpectInStepAgain();
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), "mine\n");
}

// As a run leaves things that was killed after it moved a refreshed download into place and
// before its journal kept it: the copy holds the server's new bytes, the state the old ones.
TEST_F(DocumentStateSync, ACopyRefreshedButNotKeptIsInStepAfterwards) {
    Pass();
    fakeservice::ReviseDemoDocument(*service_.Model(), Plan(), "revised there\n");
    testsupport::WriteFileBytes(Local("Plan.txt"), "revised there\n");
    ExpectInStepAgain();
}

// A change on the server is seen by its revision number and its update time to the full
// precision the service gives, not to the second: here a change of the newest record of its
// folder (which an incremental listing lists again) in the same second as the listing read it.
TEST_F(DocumentStateSync, AServerChangeInTheSameSecondAsTheListingArrives) {
    struct Case {
        const char* name;
        bool newRevision;
        const char* fraction;  // of the same second as before
    };
    const std::int64_t draft = demo_.documents.at(4);
    const std::string path = In("Drafts [PA-1 1]/Draft.txt");
    for (const Case& c : {Case{"a new revision", true, ""},
                          Case{"the revision changed in place", false, ".4500000"}}) {
        SCOPED_TRACE(c.name);
        Pass();
        const std::string bytes = std::string("changed: ") + c.name + "\n";
        {
            auto model = service_.Model();
            FakeRecord& record = model->records.at(draft);
            if (c.newRevision) {
                const int revision = record.properties["RecordRevisionNumber"]["Value"].asInt();
                record.properties["RecordRevisionNumber"] =
                    fakeservice::JsonPropertyValue(revision + 1);
            }
            record.dateLastUpdated = record.dateLastUpdated.substr(0, 19) + c.fraction + "Z";
            record.document = bytes;
        }
        const std::string report = Pass();
        EXPECT_THAT(DownloadedPaths(report), testing::ElementsAre(path)) << report;
        EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + path), bytes);
    }
}

// An edit that keeps the file's size and puts its modification time back (as cp -p, touch -r
// and tools that keep the time do) is seen all the same: it goes up, or stands as a conflict
// against a revision on the server, which does not replace it.
TEST_F(DocumentStateSync, AnEditThatKeepsSizeAndTimeIsSeen) {
    const struct {
        const char* what;
        std::size_t document;
        const char* name;
        bool revisedThere;
    } cases[] = {{"nothing changed there", 0, "Plan.txt", false},
                 {"revised there", 3, "Contacts.txt", true}};
    Pass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t uri = demo_.documents.at(c.document);
        const std::string name = c.name;
        const std::string file = Local(name);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0) << file;
        std::string edited = testsupport::FileBytes(file);
        ASSERT_FALSE(edited.empty());
        edited[0] = edited[0] == 'X' ? 'Y' : 'X';
        testsupport::WriteFileBytes(file, edited);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        if (c.revisedThere) {
            fakeservice::ReviseDemoDocument(*service_.Model(), uri, "their revision\n");
        }
        const std::string report = Pass();
        if (c.revisedThere) {
            EXPECT_THAT(report, HasSubstr("conflict (changed on both sides, kept as it is) " +
                                          In(name) + "\n"));
            EXPECT_EQ(ServerBytes(uri), "their revision\n");
        } else {
            EXPECT_THAT(report, HasSubstr("uploaded change " + In(name) + "\n"));
            EXPECT_EQ(ServerBytes(uri), edited);
        }
        EXPECT_THAT(DownloadedPaths(report), IsEmpty());
        EXPECT_EQ(testsupport::FileBytes(file), edited);
    }
}

// A state kept before stamps had the inode's change time and number: each file is hashed once
// again, and found in step.
TEST_F(DocumentStateSync, AStateWithStampsOfOldIsInStep) {
    Pass();
    const std::string path = destination_ + "/" + std::string(synchost::HostState::kFileName);
    Json::Value state;
    ASSERT_TRUE(Json::Reader().parse(testsupport::FileBytes(path), state));
    int stamps = 0;
    const std::function<void(Json::Value&)> strip = [&](Json::Value& folder) {
        for (Json::Value& item : folder["items"]) {
            Json::Value removed;
            stamps += item.removeMember("changed", &removed) ? 1 : 0;
            item.removeMember("inode");
        }
        for (Json::Value& child : folder["folders"]) {
            strip(child);
        }
    };
    strip(state["root"]);
    ASSERT_EQ(stamps, 5);
    testsupport::WriteFileBytes(path, state.toStyledString());
    ExpectQuiet();
}

TEST_F(DocumentStateSync, ALocalDeletionOfARecordRevisedOnTheServerBringsItBack) {
    Pass();
    fs::remove(Local("Plan.txt"));
    fakeservice::ReviseDemoDocument(*service_.Model(), Plan(), "their revision\n");
    const std::string report = Pass();
    EXPECT_THAT(report, HasSubstr("downloaded " + In("Plan.txt") + "\n"));
    EXPECT_THAT(report, HasSubstr("brought back"));
    EXPECT_THAT(RequestsTo("POST", "/Delete"), IsEmpty());
    EXPECT_TRUE(service_.Model()->records.contains(Plan()));
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), "their revision\n");
    ExpectQuiet();
}

// A download never replaces a file edited while it ran: the edit stays, and stands as a
// conflict against the server's revision, which stays on the server.
// A new file whose upload's answer was lost is found by its record although one listing leaves
// that record out (a search index that lags): a second listing finds it, and the file does not
// go up a second time.
TEST_F(DocumentStateSync, ANewFileWhoseAnswerWasLostIsFoundThoughOneListingMissesItsRecord) {
    Pass();
    testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
    LoseUploadAnswers(504);
    EXPECT_NE(Sync().exitCode, 0);
    // The next listing leaves the new record out.
    auto left = std::make_shared<std::atomic<int>>(1);
    service_.SetRequestHook(
        {.after = [left](const FakeServiceRequest& request, FakeModel&, ScriptedHttpReply& reply) {
            if (request.endpoint == "SearchRecords" &&
                reply.body.find("Once") != std::string::npos && left->fetch_sub(1) > 0) {
                Json::Value page;
                Json::Reader().parse(reply.body, page);
                Json::Value kept(Json::arrayValue);
                for (const Json::Value& record : page["Results"]) {
                    if (record.toStyledString().find("Once") == std::string::npos) {
                        kept.append(record);
                    }
                }
                page["Results"] = kept;
                reply.body = fakeservice::JsonText(page);
            }
        }});
    const std::string found = Pass();
    service_.SetRequestHook({});
    EXPECT_THAT(found,
                HasSubstr("taken up (already here as the server has it) " + In("Once.txt") + "\n"));
    EXPECT_THAT(found, Not(HasSubstr("uploaded new")));
    EXPECT_EQ(Titled("Once").size(), 1u);
    ExpectQuiet();
}

// A new file whose upload made its record but lost its answer is known by who made the record
// and when, not by what the service or another user may change: a title the service stored
// trimmed, a title another user gave it, another user's revision. It is taken up (one record,
// one file here), and then decided as any document: the record's first revision, read from the
// service, held the bytes sent, so another user's revision comes down over the unchanged file,
// and stands as a conflict with an edit.
TEST_F(DocumentStateSync, ANewFileWhoseAnswerWasLostTakesUpItsRecordWhateverWasDoneToIt) {
    const struct {
        const char* name;
        const char* file;
        std::function<void(FakeModel&, std::int64_t)> there;
        const char* editHere;  // or null
        const char* bytesHere;
        const char* bytesThere;
        const char* line;  // what the pass reports of the file besides its taking up, or ""
    } cases[] = {
        {"a title stored trimmed", " spaced .txt", [](FakeModel&, std::int64_t) {}, nullptr,
         "sent\n", "sent\n", ""},
        {"retitled there", "Retitled.txt",
         [](FakeModel& model, std::int64_t uri) {
             model.records.at(uri).title = "Named by Olga";
             model.Touch(uri);
         },
         nullptr, "sent\n", "sent\n", ""},
        {"revised there", "Revised.txt",
         [](FakeModel& model, std::int64_t uri) {
             fakeservice::ReviseDemoDocument(model, uri, "their revision\n");
         },
         nullptr, "their revision\n", "their revision\n", "downloaded "},
        {"revised there and edited here", "Both.txt",
         [](FakeModel& model, std::int64_t uri) {
             fakeservice::ReviseDemoDocument(model, uri, "their revision\n");
         },
         "mine\n", "mine\n", "their revision\n",
         "conflict (changed on both sides, kept as it is) "},
    };
    Pass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::int64_t> before = RecordsOfProject();
        testsupport::WriteFileBytes(Local(c.file), "sent\n");
        SyncLosingUploadAnswers();
        std::set<std::int64_t> made = RecordsOfProject();
        for (const std::int64_t uri : before) {
            made.erase(uri);
        }
        ASSERT_EQ(made.size(), 1u);
        c.there(*service_.Model(), *made.begin());
        if (c.editHere != nullptr) {
            testsupport::WriteFileBytes(Local(c.file), c.editHere);
        }

        const ChildResult pass = Sync();
        EXPECT_THAT(pass.out,
                    HasSubstr("taken up (already here as the server has it) " + In(c.file) + "\n"));
        if (*c.line != '\0') {
            EXPECT_THAT(pass.out, HasSubstr(c.line + In(c.file) + "\n"));
        }
        EXPECT_THAT(pass.out, Not(HasSubstr("uploaded new")));
        EXPECT_EQ(RecordsOfProject().size(), before.size() + 1);
        EXPECT_EQ(testsupport::FileBytes(Local(c.file)), c.bytesHere);
        EXPECT_EQ(ServerBytes(*made.begin()), c.bytesThere);
    }
    // The conflict stands; nothing else moves, and no record has a second copy here.
    const std::string after = Sync().out;
    EXPECT_THAT(DownloadedPaths(after), IsEmpty());
    EXPECT_THAT(after, Not(HasSubstr("uploaded ")));
    for (const fs::directory_entry& entry : fs::directory_iterator(Local(""))) {
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(" (2)")));
    }
}

// Where more than one record of this user's may be the one a lost answer's upload made (each
// revised since, on a service that gives no revisions), and neither its bytes nor its name tell
// which, the file is held back, named, and the run fails: it is neither sent again nor taken up,
// and the records stay on the server alone.
TEST_F(DocumentStateSync, AFileWhoseRecordIsUnsureIsHeldBackAndTheRunFails) {
    service_.Fail("SearchRevisions", FakeFailure{.status = 404, .times = 0});
    Pass();
    testsupport::WriteFileBytes(Local("Mine.txt"), "sent\n");
    SyncLosingUploadAnswers();
    const std::int64_t made = Titled("Mine").at(0).uri;
    {
        auto model = service_.Model();
        model->records.at(made).title = "Named by Olga";
        fakeservice::ReviseDemoDocument(*model, made, "their revision\n");
        fakeservice::FakeDemo demo = demo_;
        const std::int64_t elsewhere =
            AddDemoDocument(*model, demo, demo_.projectA, "Elsewhere", "txt", "made elsewhere\n");
        fakeservice::ReviseDemoDocument(*model, elsewhere, "revised elsewhere\n");
    }
    for (int run = 0; run < 2; ++run) {
        service_.ClearRequests();
        const ChildResult pass = Sync();
        EXPECT_EQ(pass.exitCode, 1) << pass.out;
        EXPECT_THAT(pass.out, HasSubstr("held back (not sent) " + In("Mine.txt") + ": "));
        EXPECT_THAT(RequestsTo("POST", "/Record"), IsEmpty());
        EXPECT_THAT(DownloadedPaths(pass.out), IsEmpty());
    }
    EXPECT_EQ(testsupport::FileBytes(Local("Mine.txt")), "sent\n");
}

// A record of this user's made before a new file went up is not one its upload made, though the
// host does not hold it: here a document whose deletion the server refused, let go to come back,
// while the new file's upload was refused too. The document comes back; the file goes up.
TEST_F(DocumentStateSync, AnOlderRecordOfThisUserIsNotTakenForAFailedUploads) {
    Pass();
    fs::remove(Local("Plan.txt"));
    testsupport::WriteFileBytes(Local("New.txt"), "new\n");
    const FakeFailure refusal{
        .status = 403,
        .body = fakeservice::JsonText(fakeservice::JsonError("ApplicationException", "Refused.")),
        .contentType = "application/json"};
    service_.Fail("DeleteRecord", refusal);
    service_.Fail("PostRecord", refusal);
    EXPECT_NE(Sync().exitCode, 0);
    service_.ClearFailures();

    const std::string report = Pass();
    EXPECT_THAT(DownloadedPaths(report), testing::ElementsAre(In("Plan.txt")));
    EXPECT_THAT(report, HasSubstr("uploaded new " + In("New.txt") + "\n"));
    EXPECT_EQ(testsupport::FileBytes(Local("New.txt")), "new\n");
    EXPECT_EQ(Titled("New").size(), 1u);
    ExpectQuiet();
}

// The same file renamed here before its record shows: the mark goes with the bytes, the file
// waits under its new name and is taken up, one record.
TEST_F(DocumentStateSync, ANewFileRenamedAfterItsAnswerWasLostMakesOneRecord) {
    Pass();
    testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
    SyncLosingUploadAnswers();
    fs::rename(Local("Once.txt"), Local("Renamed.txt"));

    const std::string found = Pass();
    EXPECT_THAT(found, HasSubstr("taken up (already here as the server has it) " +
                                 In("Renamed.txt") + "\n"));
    EXPECT_THAT(found, Not(HasSubstr("uploaded new")));
    EXPECT_EQ(Titled("Once").size(), 1u);
    EXPECT_TRUE(Titled("Renamed").empty());
    EXPECT_FALSE(fs::exists(Local("Once.txt")));
    ExpectQuiet();
}

TEST_F(DocumentStateSync, AnEditMadeWhileTheDownloadRunsIsKept) {
    Pass();
    fakeservice::ReviseDemoDocument(*service_.Model(), Plan(), "their revision\n");
    service_.SetRequestHook(
        {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
            if (request.endpoint == "ReadDocument") {
                testsupport::WriteFileBytes(Local("Plan.txt"), "edited meanwhile\n");
            }
            return std::nullopt;
        }});
    const std::string report = Pass();
    service_.SetRequestHook({});
    EXPECT_THAT(report, HasSubstr("conflict (changed on both sides, kept as it is) " +
                                  In("Plan.txt") + "\n"));
    EXPECT_THAT(DownloadedPaths(report), IsEmpty());
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), "edited meanwhile\n");
    EXPECT_EQ(ServerBytes(Plan()), "their revision\n");
}

// What goes up is a private copy of the bytes the host hashed: an edit made while they go
// goes up next time, as a revision of the one record.
TEST_F(DocumentStateSync, ANewFileThatGrowsWhileItIsSentMakesOneRecordWithItsFinalBytes) {
    Pass();
    const std::string file = Local("Growing.txt");
    testsupport::WriteFileBytes(file, "start\n");
    service_.SetRequestHook(
        {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
            if (IsUpload(request)) {
                testsupport::WriteFileBytes(file, "start\nand more\n");
            }
            return std::nullopt;
        }});
    EXPECT_THAT(Pass(), HasSubstr("uploaded new " + In("Growing.txt") + "\n"));
    service_.SetRequestHook({});

    const std::string again = Pass();
    EXPECT_THAT(again, HasSubstr("uploaded change " + In("Growing.txt") + "\n"));
    ExpectQuiet();
    const std::vector<FakeRecord> records = Titled("Growing");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].document, "start\nand more\n");
}

// The file is edited in place after the host hashed it and before the filter read it to send
// (while the filter reads the server's copy), and the revision's answer is lost: the revision
// the service made holds the bytes the host hashed, so it is known as the host's own, and a
// later edit goes up without a conflict.
TEST_F(DocumentStateSync, AnEditWhileARevisionGoesIsNoConflictAfterItsAnswerWasLost) {
    Pass();
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine\n");
    service_.SetRequestHook(
        {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
             if (request.endpoint == "ReadDocument") {
                 testsupport::WriteFileBytes(Local("Plan.txt"), "mine, edited as it went\n");
             }
             return std::nullopt;
         },
         .after = LostUploadAnswer(500)});
    EXPECT_NE(Sync().exitCode, 0);
    service_.SetRequestHook({});
    ASSERT_EQ(ServerBytes(Plan()), "mine\n");
    testsupport::WriteFileBytes(Local("Plan.txt"), "mine, and later\n");

    const std::string again = Pass();
    EXPECT_THAT(again, HasSubstr("uploaded change " + In("Plan.txt") + "\n"));
    EXPECT_THAT(again, Not(HasSubstr("conflict (")));
    EXPECT_EQ(ServerBytes(Plan()), "mine, and later\n");
    ExpectQuiet();
}

// An edit whose answer was lost is overtaken there by another client's revision before a listing
// read it (a conflict, which the user settles by taking theirs). Another client then restores the
// edit's bytes, an earlier version: that revision is theirs, though this host once sent its
// bytes. It comes down, or stands as a conflict where the file changed here too, and nothing is
// sent over it.
TEST_F(DocumentStateSync, AnEarlierVersionRestoredThereIsTheirsThoughThisHostSentItsBytes) {
    constexpr char kSent[] = "sent, its answer lost\n";
    const struct {
        const char* name;
        std::size_t document;
        const char* file;
        const char* editHere;  // null: unchanged here since theirs came down
    } cases[] = {{"unchanged here", 0, "Plan.txt", nullptr},
                 {"changed here too", 3, "Contacts.txt", "changed here\n"}};
    Pass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t uri = demo_.documents.at(c.document);
        const std::string conflict =
            "conflict (changed on both sides, kept as it is) " + In(c.file);
        testsupport::WriteFileBytes(Local(c.file), kSent);
        LoseUploadAnswers(500);
        EXPECT_NE(Sync().exitCode, 0);
        service_.SetRequestHook({});
        ASSERT_EQ(ServerBytes(uri), kSent);
        fakeservice::ReviseDemoDocument(*service_.Model(), uri, "theirs\n");
        EXPECT_THAT(Sync().out, HasSubstr(conflict));
        fs::remove(Local(c.file));  // theirs taken
        Pass();
        ASSERT_EQ(testsupport::FileBytes(Local(c.file)), "theirs\n");

        fakeservice::ReviseDemoDocument(*service_.Model(), uri, kSent);
        if (c.editHere != nullptr) {
            testsupport::WriteFileBytes(Local(c.file), c.editHere);
        }
        service_.ClearRequests();
        const std::string restored = Sync().out;
        EXPECT_EQ(RequestsTo("POST", "/Record").size(), 0u) << restored;
        EXPECT_EQ(ServerBytes(uri), kSent) << restored;
        if (c.editHere == nullptr) {
            EXPECT_THAT(DownloadedPaths(restored), testing::ElementsAre(In(c.file))) << restored;
            EXPECT_EQ(testsupport::FileBytes(Local(c.file)), kSent);
        } else {
            EXPECT_THAT(restored, HasSubstr(conflict + "\n"));
            EXPECT_EQ(testsupport::FileBytes(Local(c.file)), c.editHere);
        }
    }
}

// After an upload the service refused, another user files a record of the same name and bytes
// in that folder: it is theirs, not the file's, which goes up in the next run.
TEST_F(DocumentStateSync, AnotherUsersRecordWithTheSameBytesIsNotTakenUp) {
    Pass();
    testsupport::WriteFileBytes(Local("Mine.txt"), "Same bytes.\n");
    service_.Fail(
        "PostRecord",
        FakeFailure{.status = 500,
                    .body = fakeservice::JsonText(fakeservice::JsonError("Exception", "Refused.")),
                    .contentType = "application/json"});
    EXPECT_THAT(Sync().out, HasSubstr("FAILED upload of " + In("Mine.txt")));
    {
        auto model = service_.Model();
        const std::int64_t other = model->AddLocation({.name = "Olga Other"}).uri;
        fakeservice::FakeDemo demo = demo_;
        const std::int64_t theirs =
            AddDemoDocument(*model, demo, demo_.projectA, "Mine", "txt", "Same bytes.\n");
        model->records.at(theirs).properties["RecordCreator"] =
            fakeservice::JsonReference("Location", other, "Olga Other");
    }
    // The listing answers that the upload made no record: the file goes again in that run.
    const std::string report = Pass();
    EXPECT_THAT(DownloadedPaths(report), testing::ElementsAre(In("Mine (2).txt")));
    EXPECT_THAT(report, HasSubstr("uploaded new " + In("Mine.txt") + "\n"));
    EXPECT_EQ(Titled("Mine").size(), 2u);
    ExpectQuiet();
}

// A new file's upload fails, and before the next run this user files another document in the
// folder from another client: it is not the file's, whatever its name. It comes down beside the
// file, whose bytes stay here and go up as a record of their own.
TEST_F(DocumentStateSync, AnotherDocumentOfThisUserIsNotTakenForAFailedUploads) {
    const struct {
        const char* name;
        // The answer to the upload; none: the answer is lost, and the record it made deleted
        // there before the next run.
        std::optional<FakeFailure> failure;
        const char* title;
        const char* lands;
    } cases[] = {
        {"refused, the same name", Refusal(), "Mine", "Mine (2).txt"},
        {"a proxy's error, another name", FakeFailure{.status = 502}, "Theirs", "Theirs.txt"},
        {"its answer lost, its record deleted", std::nullopt, "Mine", "Mine (2).txt"},
    };
    Pass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::int64_t> before = RecordsOfProject();
        testsupport::WriteFileBytes(Local("Mine.txt"), "mine\n");
        if (c.failure) {
            service_.Fail("PostRecord", *c.failure);
        } else {
            LoseUploadAnswers(504);
        }
        EXPECT_NE(Sync().exitCode, 0);
        service_.ClearFailures();
        service_.SetRequestHook({});
        if (!c.failure) {
            fakeservice::FakeDemo demo = demo_;
            RemoveDemoRecord(*service_.Model(), demo, Titled("Mine").at(0).uri);
        }
        const std::int64_t other = FiledElsewhere(demo_.projectA, c.title, "another\n");

        const std::string report = Pass();
        EXPECT_THAT(report, Not(HasSubstr("taken up")));
        EXPECT_THAT(DownloadedPaths(report), testing::ElementsAre(In(c.lands)));
        EXPECT_THAT(report, HasSubstr("uploaded new " + In("Mine.txt") + "\n"));
        EXPECT_EQ(testsupport::FileBytes(Local("Mine.txt")), "mine\n");
        EXPECT_EQ(testsupport::FileBytes(Local(c.lands)), "another\n");
        EXPECT_EQ(ServerBytes(other), "another\n");
        ExpectQuiet();
        // The next case starts afresh.
        fakeservice::FakeDemo demo = demo_;
        for (const std::int64_t uri : RecordsOfProject()) {
            if (!before.contains(uri)) {
                RemoveDemoRecord(*service_.Model(), demo, uri);
            }
        }
        Pass();
    }
}

// The same on a first run into an empty folder, where no record of the repository was known when
// the file went: an old record of this user moved into the folder afterwards is not the file's.
TEST_F(DocumentStateSync, AnOldRecordMovedInAfterAFirstRunsFailedUploadIsNotTheFiles) {
    const std::int64_t empty = AddDemoContainer(
        *service_.Model(), demo_,
        {.title = "Empty", .number = "E-1", .classification = demo_.classification});
    fs::create_directories(destination_);
    testsupport::WriteFileBytes(destination_ + "/Mine.txt", "mine\n");
    const std::vector<std::string> arguments = {"--service-url", service_.BaseUrl(), "--location",
                                                std::to_string(empty), destination_};
    RefuseUploads();
    EXPECT_NE(Run(arguments).exitCode, 0);
    service_.ClearFailures();
    service_.Model()->Move(Plan(), empty);

    const ChildResult pass = Run(arguments);
    EXPECT_EQ(pass.exitCode, 0) << pass.out;
    EXPECT_THAT(pass.out, Not(HasSubstr("taken up")));
    EXPECT_THAT(DownloadedPaths(pass.out), testing::ElementsAre("Plan.txt"));
    EXPECT_THAT(pass.out, HasSubstr("uploaded new Mine.txt\n"));
    EXPECT_EQ(testsupport::FileBytes(destination_ + "/Mine.txt"), "mine\n");
    EXPECT_EQ(ServerBytes(Plan()), SeedTree().at(In("Plan.txt")));
}

// Two machines of one user sync one folder: one's upload is refused while the other adds a file.
// Each keeps its file, and both end with both.
TEST_F(DocumentStateSync, TwoHostsOfOneUserKeepBothFiles) {
    const std::string second = folder_.File("second");
    const std::vector<std::string> secondRun = {"--service-url", service_.BaseUrl(), second};
    Pass();
    ASSERT_EQ(Run(secondRun).exitCode, 0);
    testsupport::WriteFileBytes(Local("Note.txt"), "from the first\n");
    RefuseUploads();
    EXPECT_NE(Sync().exitCode, 0);
    service_.ClearFailures();
    testsupport::WriteFileBytes(second + "/" + In("Note.txt"), "from the second\n");
    const ChildResult added = Run(secondRun);
    EXPECT_EQ(added.exitCode, 0) << added.out;

    const std::string report = Pass();
    EXPECT_THAT(DownloadedPaths(report), testing::ElementsAre(In("Note (2).txt")));
    EXPECT_THAT(report, HasSubstr("uploaded new " + In("Note.txt") + "\n"));
    const ChildResult back = Run(secondRun);
    EXPECT_EQ(back.exitCode, 0) << back.out;
    EXPECT_EQ(testsupport::FileBytes(Local("Note.txt")), "from the first\n");
    EXPECT_EQ(testsupport::FileBytes(Local("Note (2).txt")), "from the second\n");
    EXPECT_EQ(testsupport::FileBytes(second + "/" + In("Note.txt")), "from the second\n");
    EXPECT_EQ(testsupport::FileBytes(second + "/" + In("Note (2).txt")), "from the first\n");
    EXPECT_EQ(Titled("Note").size(), 2u);
}

// The HTTP Date `header` moved `seconds` later; as it was when it does not read.
std::string DateLater(const std::string& header, int seconds) {
    std::tm parts{};
    if (::strptime(header.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts) == nullptr) {
        return header;
    }
    const std::time_t moment = ::timegm(&parts) + seconds;
    std::tm later{};
    ::gmtime_r(&moment, &later);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &later);
    return text;
}

// A held record dated ahead of the service's clock (a node whose clock ran ahead, an import)
// does not hide the record a lost answer's upload made later by that clock: one record. Nor
// does an answer without a Date (a proxy drops it), nor a Date from a web front whose clock runs
// minutes ahead of the one that dates the records.
TEST_F(DocumentStateSync, ARecordDatedAheadDoesNotHideALostAnswersRecord) {
    const struct {
        const char* name;
        bool dropDate;
        int dateAhead;  // seconds the answers' Date runs ahead of the records' clock
    } cases[] = {
        {"no Date", true, 0},
        {"the service's Date", false, 0},
        {"a Date minutes ahead", false, 180},
    };
    // Answers as case `c` has them.
    const auto dated = [](const auto& c) {
        return [c](const FakeServiceRequest&, FakeModel&, ScriptedHttpReply& reply) {
            std::erase_if(reply.headers, [&](auto& header) {
                if (header.first != "Date") {
                    return false;
                }
                header.second = DateLater(header.second, c.dateAhead);
                return c.dropDate;
            });
        };
    };
    // No listing tells the folder the service's clock before the first case.
    service_.SetRequestHook({.after = dated(cases[0])});
    Pass();
    service_.Model()->records.at(Plan()).dateLastUpdated = "2030-01-01T00:00:00Z";
    Pass();
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_.Model()->uploadTime = "2025-01-0" + std::to_string(++run) + "T00:00:00Z";
        const std::string title = "Once " + std::to_string(run);
        testsupport::WriteFileBytes(Local(title + ".txt"), "once\n");
        service_.SetRequestHook(
            {.after = [answers = dated(c)](const FakeServiceRequest& request, FakeModel& model,
                                           ScriptedHttpReply& reply) {
                answers(request, model, reply);
                LostUploadAnswer(504)(request, model, reply);
            }});
        EXPECT_NE(Sync().exitCode, 0);
        service_.SetRequestHook({.after = dated(c)});

        const std::string found = Pass();
        EXPECT_THAT(found, HasSubstr("taken up (already here as the server has it) " +
                                     In(title + ".txt") + "\n"));
        EXPECT_THAT(found, Not(HasSubstr("uploaded new")));
        EXPECT_EQ(Titled(title).size(), 1u);
        EXPECT_FALSE(fs::exists(Local(title + " (2).txt")));
    }
}

// A record of this user's whose document cannot be read (access denied on every download) is
// not taken for a refused upload's, whichever way the folder is listed: the file goes up in the
// next run, and the record is tried again each run.
TEST_F(DocumentStateSync, ARecordThatCannotBeReadHoldsNoFileBack) {
    const struct {
        const char* name;
        const char* incremental;  // "HPRMSync.OnlyDoIncrementalSync"
    } cases[] = {{"incremental listing", "1"}, {"full listing", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(
            folder_.File("hkcu.reg"),
            testsupport::UserSettings(
                {std::string("\"HPRMSync.OnlyDoIncrementalSync\"=dword:0000000") + c.incremental,
                 "\"HPRMSync.PageSize\"=dword:00000002"}));
        Pass();
        const std::string file = std::string("Mine ") + c.incremental + ".txt";
        testsupport::WriteFileBytes(Local(file), "mine\n");
        RefuseUploads();
        EXPECT_NE(Sync().exitCode, 0);
        service_.ClearFailures();
        const std::int64_t locked =
            FiledElsewhere(demo_.projectA, std::string("Locked ") + c.incremental, "locked\n");
        service_.SetRequestHook({.before = [locked](FakeServiceRequest& request,
                                                    FakeModel&) -> std::optional<FakeFailure> {
            if (request.endpoint == "ReadDocument" && UriIn(request.path) == locked) {
                return FakeFailure{.status = 403,
                                   .body = fakeservice::JsonText(fakeservice::JsonError(
                                       "ApplicationException", "Access denied.")),
                                   .contentType = "application/json"};
            }
            return std::nullopt;
        }});

        const ChildResult pass = Sync();
        service_.SetRequestHook({});
        EXPECT_THAT(pass.out, HasSubstr("uploaded new " + In(file) + "\n"));
        EXPECT_THAT(pass.out, Not(HasSubstr("held back")));
        EXPECT_THAT(pass.out, HasSubstr("FAILED download of"));
        EXPECT_EQ(testsupport::FileBytes(Local(file)), "mine\n");
        EXPECT_EQ(Titled(std::string("Mine ") + c.incremental).size(), 1u);
        // Readable again, the record comes down under its own name.
        EXPECT_THAT(DownloadedPaths(Pass()),
                    testing::Contains(In(std::string("Locked ") + c.incremental + ".txt")));
    }
}

// A lost answer's record whose bytes cannot be read in the next run (a proxy's error, a reset)
// may be the file's: the file is held back in that run, neither sent again nor taken up, and
// the run fails. The run after takes the record up: one record, the file kept.
TEST_F(DocumentStateSync, ALostAnswersRecordNotReadHoldsItsFileBackThatRun) {
    const struct {
        const char* name;
        FakeFailure failure;
    } cases[] = {
        {"a proxy's error", fakeservice::ProxyPage(500)},
        {"a reset", FakeFailure{.ending = ScriptedHttpReply::Ending::Reset}},
    };
    Pass();
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = "Blip " + std::to_string(++run);
        testsupport::WriteFileBytes(Local(title + ".txt"), "blip\n");
        SyncLosingUploadAnswers();
        ASSERT_EQ(Titled(title).size(), 1u);
        const std::int64_t made = Titled(title).at(0).uri;
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
                if (request.endpoint == "ReadDocument" && UriIn(request.path) == made) {
                    return c.failure;
                }
                return std::nullopt;
            }});
        const ChildResult failing = Sync();
        service_.SetRequestHook({});
        EXPECT_NE(failing.exitCode, 0);
        EXPECT_THAT(failing.out, HasSubstr("held back (not sent) " + In(title + ".txt")));
        EXPECT_THAT(failing.out, Not(HasSubstr("uploaded new")));
        EXPECT_EQ(Titled(title).size(), 1u);

        const std::string after = Pass();
        EXPECT_THAT(after, HasSubstr("taken up (already here as the server has it) " +
                                     In(title + ".txt") + "\n"));
        EXPECT_EQ(Titled(title).size(), 1u) << after;
        EXPECT_EQ(testsupport::FileBytes(Local(title + ".txt")), "blip\n");
        EXPECT_FALSE(fs::exists(Local(title + " (2).txt"))) << after;
    }
}

// A lost answer's record whose read the service answers with its own error (a 500) on every run
// holds its file back once, as a read that failed for a while does; met again by the next run,
// that error is the service's refusal of the read. Under the name the file went as, the record
// stays the file's: the file is taken up as its copy, named in a line, and never sent beside
// it; once the record can be read, the two are in step. Retitled there, it is no file's: the
// file goes up as new rather than wait for ever.
TEST_F(DocumentStateSync, ALostAnswersRecordTheServiceWillNotReadIsTheFilesOnlyUnderItsName) {
    const struct {
        const char* name;
        const char* retitled;  // its title there; null: the file's
        bool taken;
    } cases[] = {{"under its name", nullptr, true}, {"retitled there", "Retitled", false}};
    Pass();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("Blip ") + c.name + ".txt";
        testsupport::WriteFileBytes(Local(file), "blip\n");
        SyncLosingUploadAnswers();
        ASSERT_EQ(RecordsHolding("blip\n").size(), 1u);
        const std::int64_t made = RecordsHolding("blip\n").at(0);
        if (c.retitled != nullptr) {
            auto model = service_.Model();
            model->records.at(made).title = c.retitled;
            model->Touch(made);
        }
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
                if (request.endpoint == "ReadDocument" && UriIn(request.path) == made) {
                    return Refusal();
                }
                return std::nullopt;
            }});
        const ChildResult once = Sync();
        EXPECT_NE(once.exitCode, 0);
        EXPECT_THAT(once.out, HasSubstr("held back (not sent) " + In(file)));
        EXPECT_THAT(once.out, Not(HasSubstr("uploaded new")));

        const ChildResult again = Sync();
        service_.SetRequestHook({});
        EXPECT_EQ(again.out.find("held back (not sent) " + In(file) + ": taken up as") !=
                      std::string::npos,
                  c.taken)
            << again.out;
        EXPECT_EQ(again.out.find("uploaded new " + In(file) + "\n") == std::string::npos, c.taken)
            << again.out;
        EXPECT_EQ(testsupport::FileBytes(Local(file)), "blip\n");

        const std::string readable = Pass();
        EXPECT_THAT(readable, Not(HasSubstr("uploaded ")));
        EXPECT_THAT(readable, Not(HasSubstr("conflict (")));
        EXPECT_EQ(RecordsHolding("blip\n").size(), c.taken ? 1u : 2u) << readable;
        EXPECT_EQ(FilesHolding("blip\n").size(), c.taken ? 1u : 2u) << readable;
        EXPECT_EQ(testsupport::FileBytes(Local(file)), "blip\n");
        ExpectQuiet();
        // The next case's bytes are its own.
        for (const std::string& path : FilesHolding("blip\n")) {
            fs::remove(destination_ + "/" + path);
        }
        Pass();
    }
}

// Where a lost answer's record is filed by the next run.
enum class FiledAt { OutsideTheTree, SyncedSubFolder, ClosedContainersLastPart };

std::string FiledAtName(const testing::TestParamInfo<FiledAt>& info) {
    static const char* const kNames[] = {"OutsideTheTree", "SyncedSubFolder",
                                         "ClosedContainersLastPart"};
    return kNames[static_cast<int>(info.param)];
}

class FiledElsewhereSync : public DocumentStateSync {
protected:
    // Makes "Project A" a closed container whose last part is "Project A part 2", beside it.
    void CloseProject() {
        auto model = service_.Model();
        const std::int64_t part = AddDemoContainer(*model, demo_,
                                                   {.title = "Project A part 2",
                                                    .number = "PA-2",
                                                    .classification = demo_.classification});
        model->records.at(part).lastPart = part;
        model->records.at(demo_.projectA).lastPart = part;
        model->database.closedContainer = "Prevent";
    }
    // The records titled "Once", wherever they are filed.
    std::vector<FakeRecord> Once() {
        std::vector<FakeRecord> found;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.title == "Once") {
                found.push_back(record);
            }
        }
        return found;
    }
    // Sends "Once.txt" with its answer lost, then files its record where the case has it; the
    // local path it lands at (empty outside the tree), and the container the report names.
    std::pair<std::string, std::string> LoseAnswerAndFile(FiledAt at) {
        if (at == FiledAt::ClosedContainersLastPart) {
            CloseProject();
        }
        Pass();
        testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
        SyncLosingUploadAnswers();
        const std::vector<FakeRecord> made = Once();
        EXPECT_EQ(made.size(), 1u);
        auto model = service_.Model();
        switch (at) {
            case FiledAt::OutsideTheTree:
                model->Move(
                    made.at(0).uri,
                    AddDemoContainer(*model, demo_, {.title = "Archive", .number = "AR-1"}));
                return {"", "Archive"};
            case FiledAt::SyncedSubFolder:
                model->Move(made.at(0).uri, demo_.drafts);
                return {In("Drafts [PA-1 1]/Once.txt"), "Drafts"};
            default:
                return {"Demo/Project A part 2 [PA-2]/Once.txt", "Project A part 2"};
        }
    }
    // The run after: nothing is sent, the copy in "Project A" goes with a line naming where.
    void ExpectFoundThere(const std::string& report, const std::string& lands,
                          const std::string& where) {
        EXPECT_THAT(report, Not(HasSubstr("uploaded new")));
        EXPECT_THAT(report, HasSubstr("moved on the server " + In("Once.txt") +
                                      " (now filed in \"" + where + "\" on the server)\n"));
        EXPECT_EQ(Once().size(), 1u);
        EXPECT_FALSE(fs::exists(Local("Once.txt")));
        testsupport::Tree expected = SeedTree();
        if (!lands.empty()) {
            expected[lands] = "once\n";
        }
        EXPECT_EQ(LocalTree(), expected);
    }
    // A lost answer's record filed where `at` says; the run after fails to search for it, or
    // (`readFails`) to read it: the file is held back (while a synced folder that holds the
    // record may bring it down); the run after that finds it.
    void ExpectHeldBackWhileFailing(FiledAt at, bool readFails) {
        const auto [lands, where] = LoseAnswerAndFile(at);
        const std::int64_t made = Once().at(0).uri;
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request, FakeModel&) -> std::optional<FakeFailure> {
                if (readFails ? request.endpoint == "ReadDocument" && UriIn(request.path) == made
                              : request.endpoint == "SearchRecords" &&
                                    request.Query("q").starts_with("creator:")) {
                    return fakeservice::ProxyPage(500);
                }
                return std::nullopt;
            }});
        const ChildResult failed = Sync();
        service_.SetRequestHook({});
        EXPECT_EQ(failed.exitCode, 1) << failed.out;
        EXPECT_THAT(failed.out, HasSubstr("held back (not sent) " + In("Once.txt") + ": "));
        EXPECT_THAT(failed.out, Not(HasSubstr("uploaded new")));
        EXPECT_EQ(Once().size(), 1u);
        ExpectFoundThere(Pass(), lands, where);
    }
};

class RecordFiledElsewhere : public FiledElsewhereSync,
                             public testing::WithParamInterface<FiledAt> {};

TEST_P(RecordFiledElsewhere, ALostAnswersIsFoundAndNotSentAgain) {
    const auto [lands, where] = LoseAnswerAndFile(GetParam());
    ExpectFoundThere(Pass(), lands, where);
    ExpectQuiet();
}

// The search across the repository fails, or the read of the record it finds fails for a while
// (a proxy's error): the file is held back (not sent, exit 1), and the next run finds its record,
// also where a synced folder brought it down meanwhile.
TEST_P(RecordFiledElsewhere, ALostAnswersIsHeldBackWhileTheSearchFails) {
    ExpectHeldBackWhileFailing(GetParam(), false);
}

TEST_P(RecordFiledElsewhere, ALostAnswersIsHeldBackWhileItsReadFails) {
    ExpectHeldBackWhileFailing(GetParam(), true);
}

// A record that came down while a lost answer's mark was open stays a candidate of the search
// only while a mark may have made it: once the file is settled and its copy in step, the next
// run holds it as any other file's copy.
TEST_F(RecordFiledElsewhere, ARecordThatCameDownForAMarkIsFlaggedOnlyWhileAMarkIsOpen) {
    const auto stateText = [&] {
        const fs::path dest(destination_);
        return testsupport::FileBytes((dest / ".kivo-sync-host.json").string()) +
               (fs::exists(dest / ".kivo-sync-host.journal")
                    ? testsupport::FileBytes((dest / ".kivo-sync-host.journal").string())
                    : std::string());
    };
    ExpectHeldBackWhileFailing(FiledAt::SyncedSubFolder, false);
    EXPECT_THAT(stateText(), HasSubstr("CameDownForAMark"));
    Pass();
    EXPECT_THAT(stateText(), Not(HasSubstr("CameDownForAMark")));
    ExpectQuiet();
}

// An answered upload into a closed container, whose record the service files in the last part:
// reported as filed there, and not as a deletion later.
TEST_F(RecordFiledElsewhere, AnAnsweredUploadIntoAClosedContainerIsReportedInItsLastPart) {
    CloseProject();
    Pass();
    testsupport::WriteFileBytes(Local("Once.txt"), "once\n");
    const std::string sent = Pass();
    EXPECT_THAT(sent, HasSubstr("uploaded new " + In("Once.txt") + "\n"));
    EXPECT_THAT(sent, HasSubstr("moved on the server " + In("Once.txt") +
                                " (now filed in \"Project A part 2\" on the server)\n"));
    const std::string next = Pass();
    EXPECT_THAT(next, HasSubstr(" 0 deletions,"));
    EXPECT_THAT(next, Not(HasSubstr("removed here")));
    EXPECT_EQ(Once().size(), 1u);
    testsupport::Tree expected = SeedTree();
    expected["Demo/Project A part 2 [PA-2]/Once.txt"] = "once\n";
    EXPECT_EQ(LocalTree(), expected);
    ExpectQuiet();
}

// A lost answer's record, filed by the service in the closed container's last part, revised
// there by another user: it is the file's (its first revision holds the bytes sent). A copy that
// still holds the bytes sent goes as the record's, the revision coming down in the last part;
// one changed here too stands as a conflict, named each run. Nothing is sent twice, and the runs
// settle.
struct LastPartRevisedCase {
    const char* name;
    const char* editHere;  // the file's bytes here after the lost answer; null: as sent
};

class LastPartRecordRevisedThere : public FiledElsewhereSync,
                                   public testing::WithParamInterface<LastPartRevisedCase> {};

TEST_P(LastPartRecordRevisedThere, IsTheFilesAndTheRunsSettle) {
    const LastPartRevisedCase& c = GetParam();
    const auto [lands, where] = LoseAnswerAndFile(FiledAt::ClosedContainersLastPart);
    fakeservice::ReviseDemoDocument(*service_.Model(), Once().at(0).uri, "their revision\n");
    if (c.editHere != nullptr) {
        testsupport::WriteFileBytes(Local("Once.txt"), c.editHere);
    }
    testsupport::Tree expected = SeedTree();
    expected[lands] = "their revision\n";
    if (c.editHere != nullptr) {
        expected[In("Once.txt")] = c.editHere;
    }
    for (int run = 0; run < 2; ++run) {
        const std::string report = Pass();
        EXPECT_THAT(report, Not(HasSubstr("uploaded new"))) << report;
        EXPECT_THAT(report, Not(HasSubstr("held back"))) << report;
        EXPECT_EQ(report.find("conflict (changed on both sides, kept as it is) " +
                              In("Once.txt")) != std::string::npos,
                  c.editHere != nullptr)
            << report;
        EXPECT_EQ(Once().size(), 1u) << report;
        EXPECT_EQ(LocalTree(), expected) << report;
    }
    if (c.editHere == nullptr) {
        ExpectQuiet();
    }
}

INSTANTIATE_TEST_SUITE_P(Here, LastPartRecordRevisedThere,
                         testing::Values(LastPartRevisedCase{"AsSent", nullptr},
                                         LastPartRevisedCase{"ChangedHereToo", "changed here\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Filed, RecordFiledElsewhere,
                         testing::Values(FiledAt::OutsideTheTree, FiledAt::SyncedSubFolder,
                                         FiledAt::ClosedContainersLastPart),
                         FiledAtName);

// An outage of the document store over five runs: every new document's upload makes its record
// and is answered with the service's own 500, and every read of a record made since is answered
// so. One new file, its record in its folder or filed by the service in the closed container's
// last part, is never sent beside its record: with the store back, one record and one local file
// hold its bytes, and the last run exits 0.
class StoreOutage : public FiledElsewhereSync, public testing::WithParamInterface<bool> {};

TEST_P(StoreOutage, ANewFileMakesOneRecordAndOneCopy) {
    constexpr char kBytes[] = "written while the store is down\n";
    if (GetParam()) {
        CloseProject();
    }
    Pass();
    testsupport::WriteFileBytes(Local("Outage.txt"), kBytes);
    service_.Model()->StoreDown();
    std::string reports;
    int exitCode = 0;
    for (int run = 1; run <= 7; ++run) {
        if (run == 6) {
            service_.Model()->storeDownFrom = 0;  // the store is back
        }
        const ChildResult pass = Sync();
        exitCode = pass.exitCode;
        reports += "--- run " + std::to_string(run) + " exit " + std::to_string(exitCode) + "\n" +
                   pass.out;
        if (run < 6) {
            EXPECT_NE(exitCode, 0) << reports;
        }
        // Filed elsewhere, the file waits for its record's read, and says so.
        if (GetParam() && run > 1 && run < 6) {
            EXPECT_THAT(pass.out, HasSubstr("held back (not sent) " + In("Outage.txt") + ": " +
                                            synchost::report::kFoundNotRead))
                << reports;
        }
    }
    EXPECT_EQ(exitCode, 0) << reports;
    EXPECT_EQ(RecordsHolding(kBytes).size(), 1u) << reports;
    EXPECT_EQ(FilesHolding(kBytes).size(), 1u) << reports;
    const std::vector<FakeServiceRequest> requests = service_.Requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), testsupport::IsNewUpload), 1)
        << reports;
}

INSTANTIATE_TEST_SUITE_P(Filed, StoreOutage, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "InTheClosedContainersLastPart" : "InItsFolder";
                         });

// Three new files of the same bytes whose answers were lost, their records all retitled there:
// any pairing of files and records loses nothing, so each takes one up, none held back.
TEST_F(DocumentStateSync, FilesOfEqualBytesTakeUpRetitledRecordsOneToOne) {
    Pass();
    const std::set<std::int64_t> before = RecordsOfProject();
    for (const char* name : {"A.txt", "B.txt", "C.txt"}) {
        testsupport::WriteFileBytes(Local(name), "same\n");
    }
    SyncLosingUploadAnswers();
    int retitled = 0;
    for (const std::int64_t uri : RecordsOfProject()) {
        if (!before.contains(uri)) {
            auto model = service_.Model();
            model->records.at(uri).title = "Named " + std::to_string(++retitled);
            model->Touch(uri);
        }
    }
    ASSERT_EQ(retitled, 3);

    const std::string report = Pass();
    EXPECT_THAT(report, Not(HasSubstr("held back")));
    EXPECT_THAT(report, Not(HasSubstr("uploaded new")));
    EXPECT_THAT(DownloadedPaths(report), IsEmpty());
    for (const char* name : {"A.txt", "B.txt", "C.txt"}) {
        EXPECT_THAT(report, HasSubstr("taken up (already here as the server has it) " + In(name)));
    }
    EXPECT_EQ(RecordsOfProject().size(), before.size() + 3);
    ExpectQuiet();
}

// A lost answer's record revised there, on a service that gives no revisions, stands as a
// conflict with the file, whose bytes no server was seen to hold; when that record is then
// deleted there, the file is not removed with it: it goes up as a new document.
TEST_F(DocumentStateSync, AFileNoServerHeldIsNotRemovedWithItsRecord) {
    Pass();
    testsupport::WriteFileBytes(Local("Kept.txt"), "sent\n");
    SyncLosingUploadAnswers();
    const std::int64_t made = Titled("Kept").at(0).uri;
    fakeservice::ReviseDemoDocument(*service_.Model(), made, "their revision\n");
    service_.Fail("SearchRevisions", FakeFailure{.status = 404, .times = 0});
    EXPECT_THAT(Sync().out, HasSubstr("conflict (changed on both sides, kept as it is) " +
                                      In("Kept.txt") + "\n"));
    fakeservice::FakeDemo demo = demo_;
    RemoveDemoRecord(*service_.Model(), demo, made);

    const ChildResult pass = Sync();
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + In("Kept.txt") + "\n"));
    EXPECT_EQ(testsupport::FileBytes(Local("Kept.txt")), "sent\n");
    ASSERT_EQ(Titled("Kept").size(), 1u);
    EXPECT_EQ(Titled("Kept").at(0).document, "sent\n");
}

}  // namespace
