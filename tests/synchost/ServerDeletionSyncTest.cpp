// Deletions in whole syncs: what the server deleted never takes local work with it, a local
// deletion the server refuses comes back, and a mass local deletion waits for a flag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "fakeservice/FakeServiceReplies.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fakeservice::FakeFailure;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::IsListingOf;
using testsupport::kProject;
using testsupport::MoveDraftsToProjectB;
using testsupport::Tree;

class ServerDeletionSync : public EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = Sync();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        ASSERT_EQ(LocalTree(), SeedTree());
    }
    void RemoveOnServer(std::int64_t uri) {
        fakeservice::FakeDemo demo = demo_;
        fakeservice::RemoveDemoRecord(*service_.Model(), demo, uri);
    }
    std::string Local(const std::string& path) const {
        return (fs::path(destination_) / kProject / path).string();
    }
    static std::string InProject(const std::string& path) {
        return std::string(kProject) + "/" + path;
    }
    // A sync killed right after its first removal here, before its journal tells of it.
    ChildResult SyncKilledAfterFirstRemoval() const {
        return SyncWithShim(
            {{"LS_TORTURE_REMOVAL_ROOT", destination_}, {"LS_TORTURE_KILL_AFTER_REMOVAL", "1"}});
    }
};

// An edited document whose record is deleted on the server survives and goes up again as a new
// document; an unedited one's copy is removed.
TEST_F(ServerDeletionSync, AnEditedDocumentDeletedOnTheServerIsSentBack) {
    const std::int64_t contacts = demo_.documents[3];
    RemoveOnServer(contacts);
    RemoveOnServer(demo_.documents[1]);  // Budget.csv, not edited
    const std::string edited = "Eli <eli@example.org>\n";
    testsupport::WriteFileBytes(Local("Contacts.txt"), edited);

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("kept (changed here, its record deleted on the server: sent "
                                    "as new) " +
                                    InProject("Contacts.txt")));
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + InProject("Contacts.txt")));
    EXPECT_THAT(pass.out, HasSubstr("removed here (gone from its folder on the server) " +
                                    InProject("Budget.csv")));
    Tree expected = SeedTree();
    expected.erase(InProject("Budget.csv"));
    expected[InProject("Contacts.txt")] = edited;
    EXPECT_EQ(LocalTree(), expected);
    {
        auto model = service_.Model();
        const auto sent =
            std::find_if(model->records.begin(), model->records.end(),
                         [&](const auto& entry) { return entry.second.document == edited; });
        ASSERT_NE(sent, model->records.end());
        EXPECT_NE(sent->first, contacts);
        EXPECT_EQ(sent->second.container, demo_.projectA);
    }
    const ChildResult next = Sync();
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(LocalTree(), expected);
    EXPECT_THAT(next.out, Not(HasSubstr("uploaded")));
}

// A folder deleted on the server keeps the files in it that never went up or changed here.
// The listings here are incremental. A record moved to another folder comes down there, and
// deleting here its copy in the old folder deletes nothing on the server.
TEST_F(ServerDeletionSync, DeletingTheOldCopyOfAMovedRecordKeepsTheRecord) {
    const std::int64_t plan = demo_.documents[0];
    const std::int64_t budget = demo_.documents[1];
    {
        auto model = service_.Model();
        for (const std::int64_t uri : {plan, budget}) {
            model->records.at(uri).container = demo_.drafts;
            model->records.at(uri).dateLastUpdated = model->NextUpdateStamp();
        }
    }
    fs::remove(Local("Budget.csv"));

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_TRUE(service_.Model()->records.contains(budget));
    EXPECT_THAT(RequestsTo("DELETE", ""), testing::IsEmpty());
    const Tree seed = SeedTree();
    const Tree here = LocalTree();
    for (const std::string name : {"Plan.txt", "Budget.csv"}) {
        const auto moved = here.find(InProject("Drafts [PA-1 1]/" + name));
        ASSERT_NE(moved, here.end()) << name;
        EXPECT_EQ(moved->second, seed.at(InProject(name)));
    }
    EXPECT_FALSE(here.contains(InProject("Budget.csv")));
}

class FolderDeletedWithFileNotSent : public ServerDeletionSync,
                                     public testing::WithParamInterface<bool> {};

// The file never sent goes up into the folder first (it may only have moved); the service's
// refusal, with a read of the folder's record that proves it deleted, keeps it here, no failure,
// and the next run lets the folder go. Also where a record of its parent changed after the
// folder went (the parameter): the parent's listing that finds the folder gone moves its bound
// past the folder's removal, and an incremental listing asks only about removals after it.
TEST_P(FolderDeletedWithFileNotSent, KeepsWhatWasNotSent) {
    const bool parentChanged = GetParam();
    const std::string drafts = "Drafts [PA-1 1]/";
    testsupport::WriteFileBytes(Local(drafts + "New.txt"), "not sent yet\n");
    Tree expected = SeedTree();
    if (parentChanged) {
        service_.Model()->removalTime = "";
    }
    RemoveOnServer(demo_.drafts);
    if (parentChanged) {
        fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents.at(0), "revised\n");
        expected[InProject("Plan.txt")] = "revised\n";
    }

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out,
                HasSubstr("kept (never sent, its folder gone from its folder on the server) " +
                          InProject(drafts + "New.txt")));
    const ChildResult next = Sync();
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_THAT(next.out,
                HasSubstr("kept (gone from its folder on the server, it holds files not sent) " +
                          InProject("Drafts [PA-1 1]")));
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::SizeIs(1)) << pass.out << next.out;
    expected.erase(InProject(drafts + "Draft.txt"));
    expected[InProject(drafts + "New.txt")] = "not sent yet\n";
    EXPECT_EQ(LocalTree(), expected);
}

INSTANTIATE_TEST_SUITE_P(Parent, FolderDeletedWithFileNotSent, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ChangedSince" : "Unchanged";
                         });

TEST_F(ServerDeletionSync, AFolderDeletedOnTheServerWithNothingUnsentGoesWhole) {
    RemoveOnServer(demo_.drafts);
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("removed here (gone from its folder on the server) " +
                                    InProject("Drafts [PA-1 1]")));
    EXPECT_FALSE(fs::exists(Local("Drafts [PA-1 1]")));
}

// A folder or a document here whose files were moved out of the destination and linked back is
// left as it is when the server deletes it: nothing outside the destination is removed, and the
// link is reported, never as removed.
TEST_F(ServerDeletionSync, ALinkInPlaceOfWhatTheServerDeletedIsLeft) {
    testsupport::TempDirectory elsewhere;
    const std::string drafts = "Drafts [PA-1 1]";
    for (const std::string& path : {drafts, "Plan.txt"s}) {
        fs::rename(Local(path), elsewhere.File(path));
        fs::create_symlink(elsewhere.File(path), Local(path));
    }
    const Tree outside = testsupport::FilesBelow(elsewhere.Path());
    ASSERT_EQ(outside.size(), 2u);
    RemoveOnServer(demo_.drafts);
    RemoveOnServer(demo_.documents[0]);

    const ChildResult pass = Sync();
    EXPECT_EQ(testsupport::FilesBelow(elsewhere.Path()), outside);
    for (const std::string& path : {drafts, "Plan.txt"s}) {
        EXPECT_TRUE(fs::is_symlink(Local(path))) << path;
        EXPECT_THAT(pass.out, Not(HasSubstr("removed here (gone from its folder on the server) " +
                                            InProject(path))));
        EXPECT_THAT(ReportedPaths(pass.out, "kept (a symbolic link, not followed) "),
                    testing::Contains(InProject(path)))
            << pass.out;
    }
}

// A local deletion that the server refuses brings the document back on the next run. Its
// failure line holds the service's message alone, not its whole reply.
TEST_F(ServerDeletionSync, ARefusedLocalDeletionBringsTheDocumentBack) {
    fs::remove(Local("Plan.txt"));
    service_.Fail("DeleteRecord",
                  FakeFailure{.status = 403,
                              .body = R"({"ResponseStatus":{"ErrorCode":"ApplicationException",)"
                                      R"("Message":"The record is finalized","Errors":[]}})",
                              .contentType = "application/json; charset=utf-8"});
    const ChildResult refused = Sync();
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_THAT(refused.out, HasSubstr("FAILED deletion on the server of " + InProject("Plan.txt") +
                                       ": 0x80040205 The record is finalized\n"));
    EXPECT_THAT(refused.out, HasSubstr("kept (its deletion refused by the server: it comes back "
                                       "next run) " +
                                       InProject("Plan.txt")));
    EXPECT_TRUE(service_.Model()->records.contains(demo_.documents[0]));

    const ChildResult back = Sync();
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_THAT(DownloadedPaths(back.out), testing::ElementsAre(InProject("Plan.txt")));
    EXPECT_EQ(LocalTree(), SeedTree());
}

// A run killed after a refused deletion let its item go still brings the document back.
TEST_F(ServerDeletionSync, ARefusedDeletionComesBackAfterARunKilledRightAfterIt) {
    fs::remove(Local("Plan.txt"));
    std::atomic<bool> refused{false};
    std::atomic<bool> stalled{false};
    service_.SetRequestHook({.before = [&](fakeservice::FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        if (request.endpoint == "DeleteRecord") {
            refused = true;
            return FakeFailure{.status = 403,
                               .body = R"({"ResponseStatus":{"ErrorCode":"ApplicationException",)"
                                       R"("Message":"The record is finalized","Errors":[]}})",
                               .contentType = "application/json; charset=utf-8"};
        }
        if (refused) {
            stalled = true;
            return FakeFailure{.ending = fakeservice::ScriptedHttpReply::Ending::StallMidBody};
        }
        return std::nullopt;
    }});
    {
        const auto killed = StartSync();
        for (int wait = 0; wait < 3000 && !stalled; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(stalled) << "a request follows the refused deletion";
        killed->Signal(SIGKILL);
        EXPECT_EQ(killed->Wait().exitCode, -1);
    }
    service_.SetRequestHook({});

    const ChildResult back = Sync();
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_THAT(DownloadedPaths(back.out), testing::Contains(InProject("Plan.txt")));
    EXPECT_EQ(LocalTree(), SeedTree());
}

// A local deletion of every held document is held back until the flag sends it.
TEST_F(ServerDeletionSync, AMassLocalDeletionWaitsForTheFlag) {
    const std::vector<std::int64_t> documents = demo_.documents;
    for (const auto& [path, bytes] : SeedTree()) {
        fs::remove(fs::path(destination_) / path);
    }
    const ChildResult held = Sync();
    EXPECT_EQ(held.exitCode, 1) << held.out << held.err;
    EXPECT_THAT(held.out, HasSubstr("FAILED local deletion of 5 of the 5 held documents, held "
                                    "back (run again with --allow-mass-delete to send it)"));
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty());
    EXPECT_EQ(Sync().exitCode, 1) << "held back again";

    std::vector<std::string> arguments = SyncArguments();
    arguments.insert(arguments.begin(), "--allow-mass-delete");
    const ChildResult sent = Run(arguments);
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), documents.size());
    auto model = service_.Model();
    for (const std::int64_t uri : documents) {
        EXPECT_FALSE(model->records.contains(uri)) << uri;
    }
}

}  // namespace

namespace {

// Files deleted here while the run waits on a listing count too: the guard counts before each
// folder's deletions go, over the whole run.
TEST_F(ServerDeletionSync, FilesDeletedDuringASlowListingAreHeldBackAsAMass) {
    std::atomic<bool> deleted = false;
    service_.SetRequestHook({.before = [&](fakeservice::FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        // Once the run lists "Project A", before its deletions: every document goes here.
        if (request.endpoint == "SearchRecords" && !deleted.exchange(true)) {
            for (const auto& [path, bytes] : SeedTree()) {
                fs::remove(fs::path(destination_) / path);
            }
        }
        return std::nullopt;
    }});
    const ChildResult held = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(held.exitCode, 1) << held.out << held.err;
    EXPECT_THAT(held.out, HasSubstr("FAILED local deletion of 5 of the 5 held documents, held "
                                    "back"));
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty());
}

// A folder only moved on the server: an edit of a document in it goes up to its record before
// the copy here goes.
TEST_F(ServerDeletionSync, AnEditInAFolderMovedOnTheServerGoesUpToItsRecord) {
    {
        // Moved into a new container of "Demo".
        auto model = service_.Model();
        const std::string stamp = model->NextUpdateStamp();
        const std::int64_t projectB = model
                                          ->AddRecord({.recordType = demo_.folderType,
                                                       .title = "Project B",
                                                       .number = "PB-1",
                                                       .classification = demo_.classification,
                                                       .isContainer = true,
                                                       .dateCreated = stamp,
                                                       .dateLastUpdated = stamp})
                                          .uri;
        model->Move(demo_.drafts, projectB);
    }
    const std::string drafts = "Drafts [PA-1 1]";
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("uploaded change " + InProject(drafts + "/Draft.txt")));
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "A second draft.\n");
    EXPECT_FALSE(fs::exists(Local(drafts))) << pass.out;
}

// The listings here are incremental. A record deleted on the server whose proof cannot be read
// stays here; the next run, with the service answering, removes its copy, though the failed
// run's listing moved the incremental bound on.
TEST_F(ServerDeletionSync, ADeletionUnprovenOnceIsProvenByTheNextRun) {
    RemoveOnServer(demo_.documents[1]);  // Budget.csv
    service_.SetRequestHook({.before = [](fakeservice::FakeServiceRequest& request,
                                          fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        // Every read that could prove a record gone: its own, a search by uri, the removals.
        const bool proof = request.endpoint == "ReadObject" ||
                           request.endpoint == "ContentRemovals" ||
                           request.Query("q").find("uri:") != std::string::npos;
        return proof ? std::optional(FakeFailure{.status = 500}) : std::nullopt;
    }});
    const ChildResult unproven = Sync();
    service_.SetRequestHook({});
    EXPECT_TRUE(fs::exists(Local("Budget.csv"))) << unproven.out;

    const ChildResult proven = Sync();
    EXPECT_EQ(proven.exitCode, 0) << proven.out << proven.err;
    EXPECT_THAT(proven.out, HasSubstr("removed here (gone from its folder on the server) " +
                                      InProject("Budget.csv")));
    EXPECT_FALSE(fs::exists(Local("Budget.csv")));
}

// As a run leaves things that was killed while it removed a folder the server moved away: the
// removal marked on the parent, some of the folder's copies gone. The next run finishes the
// removal, and takes none of the missing copies for the user's deletions, also when every
// read that could tell of the records fails.
TEST_F(ServerDeletionSync, ARemovalKilledHalfWayIsFinishedAndDeletesNothing) {
    const std::string drafts = "Drafts [PA-1 1]";
    {
        auto model = service_.Model();
        model->records.at(demo_.drafts).container = 0;  // moved out of "Project A"
        model->Touch(demo_.drafts);
    }
    // The state as the killed run kept it: the removal marked, Draft.txt already removed.
    const std::string statePath = destination_ + "/.kivo-sync-host.json";
    Json::Value json;
    ASSERT_TRUE(Json::Reader().parse(testsupport::FileBytes(statePath), json));
    for (Json::Value& folder : json["root"]["folders"][0]["folders"]) {
        if (folder["path"] == std::string(kProject)) {
            folder["map"]["values"]["KIVOSyncHost.Removing"]["text"] = "{\"" + drafts + "\":true}";
        }
    }
    testsupport::WriteFileBytes(statePath, Json::StyledWriter().write(json));
    fs::remove(Local(drafts + "/Draft.txt"));
    service_.Fail("ReadObject", FakeFailure{.status = 500, .times = 0});

    const ChildResult pass = Sync();
    service_.ClearFailures();
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out;
    EXPECT_FALSE(fs::exists(Local(drafts))) << pass.out;
    EXPECT_TRUE(service_.Model()->records.contains(demo_.documents[4]));
}

// As a run leaves things that was killed once it marked the removal of a copy whose record the
// server deleted, and then found the copy edited (the removal refused): the next run finishes the
// removal after the folder is listed, so the edit goes up as a new document of that folder.
TEST_F(ServerDeletionSync, AnEditedCopyOfAMarkedRemovalGoesUpIntoItsFolder) {
    RemoveOnServer(demo_.documents[3]);  // Contacts.txt
    const std::string statePath = destination_ + "/.kivo-sync-host.json";
    Json::Value json;
    ASSERT_TRUE(Json::Reader().parse(testsupport::FileBytes(statePath), json));
    for (Json::Value& folder : json["root"]["folders"][0]["folders"]) {
        if (folder["path"] == std::string(kProject)) {
            folder["map"]["values"]["KIVOSyncHost.Removing"]["text"] = "{\"Contacts.txt\":true}";
        }
    }
    testsupport::WriteFileBytes(statePath, Json::StyledWriter().write(json));
    const std::string edited = "Eli <eli@example.org>\n";
    testsupport::WriteFileBytes(Local("Contacts.txt"), edited);

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("uploaded new " + InProject("Contacts.txt")));
    auto model = service_.Model();
    const auto sent =
        std::find_if(model->records.begin(), model->records.end(),
                     [&](const auto& entry) { return entry.second.document == edited; });
    ASSERT_NE(sent, model->records.end()) << pass.out;
    EXPECT_EQ(sent->second.container, demo_.projectA) << pass.out;
}

// A run killed right after it removed the first copy of a folder the server moved away, and
// the folder moved back before the next run: that run finishes the removal and brings the folder
// down again; it takes the missing copy for no deletion here, and deletes nothing.
TEST_F(ServerDeletionSync, AFolderMovedBackAfterARemovalKilledHalfWayLosesNothing) {
    const std::string drafts = "Drafts [PA-1 1]";
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Notes", "txt", "notes\n");
    }
    ASSERT_EQ(Sync().exitCode, 0);
    const Tree synced = LocalTree();
    {
        auto model = service_.Model();
        model->Move(demo_.drafts, 0);  // out of "Project A"
        model->Touch(demo_.drafts);
    }
    const ChildResult killed = SyncKilledAfterFirstRemoval();
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ASSERT_NE(LocalTree(), synced) << "one copy removed";
    {
        auto model = service_.Model();
        model->Move(demo_.drafts, demo_.projectA);  // and back
        model->Touch(demo_.drafts);
    }
    service_.ClearRequests();

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << next.out;
    EXPECT_EQ(LocalTree(), synced) << next.out;
}

}  // namespace

namespace {

// The search of a document's folder that proves it filed there before its deletion is sent.
bool IsProofRead(const fakeservice::FakeServiceRequest& request, std::int64_t uri) {
    return request.endpoint == "SearchRecords" &&
           request.Query("q").ends_with("uri:" + std::to_string(uri));
}

// A hook under which another user deletes the record `uri` as this run's proof read of it is on
// its way; with `unread`, every read of it then gets no answer.
fakeservice::FakeRequestHook DeletedDuringItsProofRead(const fakeservice::FakeDemo& demo,
                                                       std::int64_t uri, bool unread) {
    return {
        .before = [demo, uri, unread](fakeservice::FakeServiceRequest& request,
                                      fakeservice::FakeModel& model) -> std::optional<FakeFailure> {
            if (IsProofRead(request, uri) && model.records.contains(uri)) {
                fakeservice::FakeDemo removing = demo;
                fakeservice::RemoveDemoRecord(model, removing, uri);
            }
            if (unread && request.endpoint == "ReadObject" && !model.records.contains(uri)) {
                return fakeservice::ProxyPage(502);
            }
            return std::nullopt;
        }};
}

// Another user revises a document after this run listed its folder, before its local deletion
// goes: the record survives with that revision, and its copy comes back.
TEST_F(ServerDeletionSync, ARevisionMadeBeforeTheDeletionWentBeatsIt) {
    const std::int64_t plan = demo_.documents[0];
    fs::remove(Local("Plan.txt"));
    service_.SetRequestHook(
        {.before = [&](fakeservice::FakeServiceRequest& request,
                       fakeservice::FakeModel& model) -> std::optional<FakeFailure> {
            if (IsProofRead(request, plan) && model.records.at(plan).document != "revised\n") {
                fakeservice::ReviseDemoDocument(model, plan, "revised\n");
            }
            return std::nullopt;
        }});
    const ChildResult raced = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(raced.exitCode, 0) << raced.out << raced.err;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << raced.out;
    EXPECT_THAT(raced.out, HasSubstr("kept (deleted here, but changed on the server before its "
                                     "deletion went: not deleted, it comes back next run) " +
                                     InProject("Plan.txt")));
    EXPECT_THAT(raced.out, HasSubstr(" 0 deletions,"));
    ASSERT_TRUE(service_.Model()->records.contains(plan));
    EXPECT_EQ(service_.Model()->records.at(plan).document, "revised\n");

    const ChildResult back = Sync();
    ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_THAT(DownloadedPaths(back.out), testing::ElementsAre(InProject("Plan.txt")));
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), "revised\n");
    EXPECT_TRUE(service_.Model()->records.contains(plan));
}

// The guard is asked before each deletion: files deleted here while the first deletion's proof
// read waits make the run a mass deletion, and no further deletion goes.
TEST_F(ServerDeletionSync, FilesDeletedDuringAProofReadAreHeldBackAsAMass) {
    std::vector<std::int64_t> added;
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        for (int i = 0; i < 28; ++i) {
            added.push_back(fakeservice::AddDemoDocument(*model, demo, demo_.projectA,
                                                         "M" + std::to_string(i), "txt", "m\n"));
        }
    }
    const ChildResult fetched = Sync();
    ASSERT_EQ(fetched.exitCode, 0) << fetched.out << fetched.err;
    ASSERT_EQ(LocalTree().size(), 33u);
    // 1 of the 33 before the run (held first, so its deletion goes first), 23 more while its
    // proof read is held.
    const std::int64_t plan = demo_.documents[0];
    ASSERT_TRUE(fs::remove(Local("Plan.txt")));
    std::atomic<bool> removedMore = false;
    service_.SetRequestHook({.before = [&](fakeservice::FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        if (IsProofRead(request, plan) && !removedMore.exchange(true)) {
            for (int i = 0; i < 23; ++i) {
                fs::remove(Local("M" + std::to_string(i) + ".txt"));
            }
        }
        return std::nullopt;
    }});
    const ChildResult pass = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(removedMore) << pass.out;
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("FAILED local deletion of 24 of the 33 held documents, held "
                                    "back"));
    EXPECT_LE(RequestsTo("POST", "/Delete").size(), 1u) << pass.out;
    EXPECT_THAT(ReportedPaths(pass.out, "held back (not sent) "), Not(testing::IsEmpty()));
    std::size_t left = 0;
    for (const std::int64_t uri : added) {
        left += service_.Model()->records.contains(uri) ? 1 : 0;
    }
    EXPECT_EQ(left, added.size());
}

// Every answer of a deletion's proof read comes late, the last one too, and another user
// revises the record while that one is on its way: a late answer proves nothing, so nothing is
// deleted, and the next run brings the revision back.
TEST_F(ServerDeletionSync, AProofReadLateEveryTimeDeletesNothing) {
    const std::int64_t plan = demo_.documents[0];
    fs::remove(Local("Plan.txt"));
    std::atomic<int> reads = 0;
    service_.SetRequestHook(
        {.after = [&](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel& model,
                      fakeservice::ScriptedHttpReply&) {
            if (IsProofRead(request, plan)) {
                if (++reads == 3) {
                    fakeservice::ReviseDemoDocument(model, plan, "revised\n");
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            }
        }});
    const ChildResult late = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(reads, 3) << late.out;
    EXPECT_EQ(late.exitCode, 1) << late.out << late.err;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << late.out;
    ASSERT_TRUE(service_.Model()->records.contains(plan));

    const ChildResult back = Sync();
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_EQ(testsupport::FileBytes(Local("Plan.txt")), "revised\n") << back.out;
}

// What a run says of a local deletion whose record is gone: this host's own deletion, whose
// answer was lost, is a deletion once seen gone; a record another deleted is no deletion, nor
// filed elsewhere.
TEST_F(ServerDeletionSync, ADeletionWhoseAnswerWasLostIsReportedOnceSeenGone) {
    fs::remove(Local("Plan.txt"));
    service_.SetRequestHook(
        {.after = [](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel&,
                     fakeservice::ScriptedHttpReply& reply) {
            if (request.endpoint == "DeleteRecord") {
                reply = fakeservice::FailureReply(fakeservice::ProxyPage(502));
            }
        }});
    const ChildResult lost = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(lost.exitCode, 1) << lost.out << lost.err;
    ASSERT_FALSE(service_.Model()->records.contains(demo_.documents[0]));
    fs::remove(Local("Budget.csv"));
    RemoveOnServer(demo_.documents[1]);

    const ChildResult seen = Sync();
    EXPECT_EQ(seen.exitCode, 0) << seen.out << seen.err;
    const std::string both = lost.out + seen.out;
    EXPECT_THAT(both, HasSubstr("deleted on the server " + InProject("Plan.txt") + "\n"));
    EXPECT_THAT(both, Not(HasSubstr("removed here (gone from its folder on the server) " +
                                    InProject("Plan.txt"))));
    EXPECT_THAT(seen.out, HasSubstr("let go (deleted here, its record already deleted on the "
                                    "server) " +
                                    InProject("Budget.csv")));
    EXPECT_THAT(both, Not(HasSubstr("filed in another folder")));
    EXPECT_THAT(seen.out, Not(HasSubstr("deleted on the server " + InProject("Budget.csv"))));
}

// Deletions whose answer did not come while their records stayed (a gateway's page): once a run
// sees the records there, they are known not to have gone. Another user's later deletion is then
// not this host's, for a copy still here as for one deleted here again.
TEST_F(ServerDeletionSync, ADeletionSeenNotToHaveGoneIsNotTakenForOursLater) {
    const std::int64_t plan = demo_.documents[0];
    const std::int64_t budget = demo_.documents[1];
    const std::string planBytes = testsupport::FileBytes(Local("Plan.txt"));
    const std::string budgetBytes = testsupport::FileBytes(Local("Budget.csv"));
    fs::remove(Local("Plan.txt"));
    fs::remove(Local("Budget.csv"));
    FakeFailure gateway = fakeservice::ProxyPage(502);
    gateway.times = 0;
    service_.Fail("DeleteRecord", gateway);
    const ChildResult lost = Sync();
    service_.ClearFailures();
    EXPECT_EQ(lost.exitCode, 1) << lost.out;
    testsupport::WriteFileBytes(Local("Plan.txt"), planBytes);
    testsupport::WriteFileBytes(Local("Budget.csv"), budgetBytes);
    const ChildResult back = Sync();
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;

    RemoveOnServer(plan);
    fs::remove(Local("Budget.csv"));
    // Deleted by another after this run listed the folder, before the deletion's proof read.
    service_.SetRequestHook(DeletedDuringItsProofRead(demo_, budget, false));
    const ChildResult seen = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(seen.exitCode, 0) << seen.out << seen.err;
    EXPECT_THAT(seen.out, HasSubstr("removed here (gone from its folder on the server) " +
                                    InProject("Plan.txt") + "\n"));
    EXPECT_THAT(seen.out, HasSubstr("let go (deleted here, its record already deleted on the "
                                    "server) " +
                                    InProject("Budget.csv") + "\n"));
    EXPECT_THAT(seen.out, Not(HasSubstr("deleted on the server Demo/")));
}

// Another user deletes the record while this run's proof read is on its way, and the read of
// the record that tells "gone" from "filed elsewhere" gets no answer: nothing went, and nothing
// is proven by it. The deletion is held back, and the record's absence is no deletion of this
// host's.
TEST_F(ServerDeletionSync, AnUnansweredReadOfWhereARecordIsProvesNothing) {
    const std::int64_t plan = demo_.documents[0];
    fs::remove(Local("Plan.txt"));
    service_.SetRequestHook(DeletedDuringItsProofRead(demo_, plan, true));
    const ChildResult unsure = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(unsure.exitCode, 1) << unsure.out;
    EXPECT_THAT(unsure.out, HasSubstr("held back (not sent) " + InProject("Plan.txt") +
                                      ": deleted here, where its record is filed could not be "
                                      "checked"));
    EXPECT_THAT(unsure.out, Not(HasSubstr("filed in another folder")));
    EXPECT_THAT(unsure.out, Not(HasSubstr("deleted on the server " + InProject("Plan.txt"))));
    // Its copy was gone here already: the record found gone since removes nothing here.
    EXPECT_THAT(unsure.out, HasSubstr("let go (deleted here, its record gone from its folder on "
                                      "the server too) " +
                                      InProject("Plan.txt")));
    EXPECT_THAT(unsure.out, Not(HasSubstr("removed here (gone from its folder on the server) " +
                                          InProject("Plan.txt"))));
}

// Deletions spread over a run count together: those sent for one folder and those made here
// while the run goes on are measured against what was held when it began.
TEST_F(ServerDeletionSync, DeletionsSpreadOverTheRunAreHeldBackAsAMass) {
    const std::string drafts = "Drafts [PA-1 1]/";
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        for (int i = 0; i < 8; ++i) {
            fakeservice::AddDemoDocument(*model, demo, demo_.projectA, "A" + std::to_string(i),
                                         "txt", "a\n");
            fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "B" + std::to_string(i), "txt",
                                         "b\n");
        }
    }
    const ChildResult fetched = Sync();
    ASSERT_EQ(fetched.exitCode, 0) << fetched.out << fetched.err;
    ASSERT_EQ(LocalTree().size(), 21u);
    // 9 of the 21 before the run: allowed alone.
    for (int i = 0; i < 8; ++i) {
        fs::remove(Local("A" + std::to_string(i) + ".txt"));
    }
    fs::remove(Local("Plan.txt"));
    // 5 more while the run lists "Drafts", after the first folder's deletions went: 14 of 21.
    std::atomic<int> deletions = 0;
    std::atomic<bool> removedMore = false;
    service_.SetRequestHook({.before = [&](fakeservice::FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        if (request.endpoint == "DeleteRecord") {
            ++deletions;
        } else if (deletions == 9 && !removedMore.exchange(true)) {
            for (int i = 0; i < 5; ++i) {
                fs::remove(Local(drafts + "B" + std::to_string(i) + ".txt"));
            }
        }
        return std::nullopt;
    }});
    const ChildResult pass = Sync();
    service_.SetRequestHook({});
    EXPECT_TRUE(removedMore) << pass.out;
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("FAILED local deletion of 14 of the 21 held documents, held "
                                    "back"));
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 9u) << pass.out;
}

// Documents deleted here in a folder the server removes meanwhile still count: 12 of the 21
// deleted here is a mass, though the server's removal leaves 10 of them to go.
TEST_F(ServerDeletionSync, DeletionsInAFolderTheServerRemovesStillCountAsAMass) {
    const std::string drafts = "Drafts [PA-1 1]/";
    std::int64_t old = 0;
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        const std::string stamp = model->NextUpdateStamp();
        old = model
                  ->AddRecord({.recordType = demo_.folderType,
                               .title = "Old",
                               .number = "PA-2",
                               .container = demo_.projectA,
                               .isContainer = true,
                               .dateCreated = stamp,
                               .dateLastUpdated = stamp})
                  .uri;
        for (int i = 0; i < 3; ++i) {
            fakeservice::AddDemoDocument(*model, demo, old, "O" + std::to_string(i), "txt", "o\n");
        }
        for (int i = 0; i < 13; ++i) {
            fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "B" + std::to_string(i), "txt",
                                         "b\n");
        }
    }
    const ChildResult fetched = Sync();
    ASSERT_EQ(fetched.exitCode, 0) << fetched.out << fetched.err;
    ASSERT_EQ(LocalTree().size(), 21u);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(fs::remove(Local("Old [PA-2]/O" + std::to_string(i) + ".txt")));
    }
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(fs::remove(Local(drafts + "B" + std::to_string(i) + ".txt")));
    }
    RemoveOnServer(old);

    const ChildResult pass = Sync();
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("FAILED local deletion of 12 of the 21 held documents, held "
                                    "back"));
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 0u) << pass.out;
    EXPECT_FALSE(fs::exists(Local("Old [PA-2]"))) << pass.out;
}

// A folder moved on the server whose changed document does not go up (a gateway's 502) stays
// held; the next run sends the change to its record, then lets the folder go as moved.
TEST_F(ServerDeletionSync, AChangeInAMovedFolderThatFailedGoesUpNextRun) {
    const std::string drafts = "Drafts [PA-1 1]";
    MoveDraftsToProjectB(*service_.Model(), demo_);
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    service_.Fail("PostRecord", fakeservice::ProxyPage(502));
    const ChildResult failed = Sync();
    service_.ClearFailures();
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_THAT(failed.out, HasSubstr("kept (gone from its folder on the server, its changes not "
                                      "all sent: tried again next run) " +
                                      InProject(drafts)));
    EXPECT_THAT(failed.out, Not(HasSubstr("removed here (gone from its folder on the server) " +
                                          InProject(drafts))));
    EXPECT_EQ(testsupport::FileBytes(Local(drafts + "/Draft.txt")), "A second draft.\n");

    const ChildResult sent = Sync();
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_THAT(sent.out, HasSubstr("uploaded change " + InProject(drafts + "/Draft.txt")));
    EXPECT_THAT(sent.out, HasSubstr("moved on the server " + InProject(drafts) +
                                    " (now Demo/Project B [PB-1]/" + drafts + ")"));
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "A second draft.\n");
    EXPECT_FALSE(fs::exists(Local(drafts))) << sent.out;
}

// What a folder moved on the server keeps here says it moved (a record in it answered), not
// that it was deleted. A file in a folder made here is never sent (folders are not driven).
TEST_F(ServerDeletionSync, WhatAMovedFolderKeepsHereSaysItMoved) {
    const std::string drafts = "Drafts [PA-1 1]";
    MoveDraftsToProjectB(*service_.Model(), demo_);
    fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents[4], "Their draft.\n");
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    fs::create_directory(Local(drafts + "/Mine"));
    testsupport::WriteFileBytes(Local(drafts + "/Mine/New.txt"), "not sent yet\n");
    const ChildResult pass = Sync();
    for (const std::string& line :
         {"kept (changed here, its folder moved on the server) " + InProject(drafts + "/Draft.txt"),
          "kept (never sent, its folder moved on the server) " +
              InProject(drafts + "/Mine/New.txt"),
          "kept (moved on the server, it holds files not sent) " + InProject(drafts)}) {
        EXPECT_THAT(pass.out, HasSubstr(line)) << pass.out;
    }
    EXPECT_THAT(pass.out, Not(HasSubstr("folder deleted"))) << pass.out;
    EXPECT_THAT(pass.out, Not(HasSubstr("deleted on the server, it holds"))) << pass.out;
}

// A refusal's message an earlier run left on a document is not taken for the answer of a later
// upload that got none: the moved folder stays held and its change goes up next run.
TEST_F(ServerDeletionSync, AnEarlierRefusalIsNotTakenForALaterUploadsAnswer) {
    const std::string drafts = "Drafts [PA-1 1]";
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    service_.Fail("PostRecord", FakeFailure{.status = 500,
                                            .body = fakeservice::JsonText(fakeservice::JsonError(
                                                "ApplicationException", "Refused.")),
                                            .contentType = "application/json"});
    const ChildResult refused = Sync();
    service_.ClearFailures();
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_THAT(refused.out, HasSubstr("Refused."));

    MoveDraftsToProjectB(*service_.Model(), demo_);
    service_.Fail("PostRecord", fakeservice::ProxyPage(502));
    const ChildResult failed = Sync();
    service_.ClearFailures();
    EXPECT_THAT(failed.out, HasSubstr("kept (gone from its folder on the server, its changes not "
                                      "all sent: tried again next run) " +
                                      InProject(drafts)));

    const ChildResult sent = Sync();
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "A second draft.\n");
}

// A folder moved on the server whose changed document another user revised there too: the
// upload is refused as a conflict, an answer. The folder goes as moved and the edit stays here,
// sent no more; each run names the conflict, as any other, until the file is deleted here. The
// same where a run saw the conflict (and read the revision) before the folder moved: nothing is
// sent over the revision it read.
class ConflictInMovedFolder : public ServerDeletionSync,
                              public testing::WithParamInterface<bool> {};

TEST_P(ConflictInMovedFolder, IsNamedOnEveryRun) {
    const bool seenBefore = GetParam();
    const std::string drafts = "Drafts [PA-1 1]";
    const std::string conflict =
        "conflict (changed on both sides, kept as it is) " + InProject(drafts + "/Draft.txt");
    fakeservice::ReviseDemoDocument(*service_.Model(), demo_.documents[4], "Their draft.\n");
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    if (seenBefore) {
        const ChildResult seen = Sync();
        EXPECT_THAT(seen.out, HasSubstr(conflict)) << seen.out << seen.err;
    }
    MoveDraftsToProjectB(*service_.Model(), demo_);
    for (int run = 1; run <= 2; ++run) {
        const std::size_t posts = RequestsTo("POST", "/Record").size();
        const ChildResult pass = Sync();
        EXPECT_EQ(pass.exitCode, 0) << run << pass.out << pass.err;
        EXPECT_THAT(pass.out, HasSubstr(conflict)) << run;
        EXPECT_THAT(pass.out, Not(HasSubstr("FAILED"))) << run;
        EXPECT_EQ(RequestsTo("POST", "/Record").size(), posts) << run;
    }
    EXPECT_EQ(testsupport::FileBytes(Local(drafts + "/Draft.txt")), "A second draft.\n");
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "Their draft.\n");

    ASSERT_TRUE(fs::remove(Local(drafts + "/Draft.txt")));
    const ChildResult settled = Sync();
    EXPECT_EQ(settled.exitCode, 0) << settled.out << settled.err;
    EXPECT_THAT(settled.out, Not(HasSubstr(conflict)));
}

INSTANTIATE_TEST_SUITE_P(When, ConflictInMovedFolder, testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "SeenBeforeTheMove" : "MetByTheUpload");
});

// A change in a moved folder whose revision the service made before its answer was lost (a
// reset after it acted, its own 500): the next run finds the bytes sent on the record, which is
// no conflict, and lets the folder go as moved.
class MovedFolderAnswerLostAfterMade : public ServerDeletionSync,
                                       public testing::WithParamInterface<int> {};

TEST_P(MovedFolderAnswerLostAfterMade, TheOwnRevisionIsNoConflict) {
    const std::string drafts = "Drafts [PA-1 1]";
    MoveDraftsToProjectB(*service_.Model(), demo_);
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    const int status = GetParam();
    std::atomic<bool> lost = false;
    service_.SetRequestHook({.after = [&](const fakeservice::FakeServiceRequest& request,
                                          fakeservice::FakeModel&,
                                          fakeservice::ScriptedHttpReply& reply) {
        if (request.endpoint != "PostRecord" || lost.exchange(true)) {
            return;
        }
        if (status == 0) {
            reply.ending = fakeservice::ScriptedHttpReply::Ending::Reset;
        } else {
            reply = fakeservice::FailureReply(FakeFailure{
                .status = status,
                .body =
                    fakeservice::JsonText(fakeservice::JsonError("ApplicationException", "Oops.")),
                .contentType = "application/json; charset=utf-8"});
        }
    }});
    const ChildResult failed = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(lost) << failed.out;
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    ASSERT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "A second draft.\n");

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_THAT(next.out, Not(HasSubstr("conflict ("))) << next.out;
    EXPECT_THAT(next.out, HasSubstr("moved on the server " + InProject(drafts))) << next.out;
    EXPECT_FALSE(fs::exists(Local(drafts))) << next.out;
}

INSTANTIATE_TEST_SUITE_P(Answers, MovedFolderAnswerLostAfterMade, testing::Values(0, 500));

// Another user's revision made after the listing, before the upload of a change here: the
// upload meets it as a conflict, reported as one (no failure), as each run after does.
TEST_F(ServerDeletionSync, AConflictMetByAnUploadIsReportedAsOne) {
    const std::string draft = "Drafts [PA-1 1]/Draft.txt";
    const std::string conflict =
        "conflict (changed on both sides, kept as it is) " + InProject(draft);
    testsupport::WriteFileBytes(Local(draft), "A second draft.\n");
    std::atomic<bool> revised = false;
    service_.SetRequestHook(
        {.after = [&](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel& model,
                      fakeservice::ScriptedHttpReply&) {
            if (IsListingOf(request, demo_.drafts) && !revised.exchange(true)) {
                fakeservice::ReviseDemoDocument(model, demo_.documents[4], "Their draft.\n");
            }
        }});
    const ChildResult met = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(revised);
    const ChildResult next = Sync();
    for (const ChildResult& pass : {met, next}) {
        EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
        EXPECT_THAT(pass.out, HasSubstr(conflict)) << pass.out;
        EXPECT_THAT(pass.out, Not(HasSubstr("FAILED"))) << pass.out;
    }
    EXPECT_EQ(testsupport::FileBytes(Local(draft)), "A second draft.\n");
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "Their draft.\n");
}

// A document this host made keeps the hash it sent: in a moved folder, where no listing tells
// of another user's revision, the upload of its edit meets that revision as a conflict.
TEST_F(ServerDeletionSync, AnotherUsersRevisionOfAHostMadeDocumentInAMovedFolderIsAConflict) {
    const std::string mine = "Drafts [PA-1 1]/Mine.txt";
    testsupport::WriteFileBytes(Local(mine), "mine\n");
    const ChildResult made = Sync();
    ASSERT_THAT(made.out, HasSubstr("uploaded new " + InProject(mine))) << made.err;
    std::int64_t uri = 0;
    {
        auto model = service_.Model();
        for (const auto& [key, record] : model->records) {
            uri = record.document == "mine\n" ? key : uri;
        }
    }
    ASSERT_NE(uri, 0);
    MoveDraftsToProjectB(*service_.Model(), demo_);
    fakeservice::ReviseDemoDocument(*service_.Model(), uri, "theirs\n");
    testsupport::WriteFileBytes(Local(mine), "mine, edited\n");

    const ChildResult pass = Sync();
    EXPECT_THAT(pass.out,
                HasSubstr("conflict (changed on both sides, kept as it is) " + InProject(mine)))
        << pass.out;
    EXPECT_EQ(service_.Model()->records.at(uri).document, "theirs\n");
    EXPECT_EQ(testsupport::FileBytes(Local(mine)), "mine, edited\n");
}

// A change in a moved folder that the service answers with its own error, whatever its status:
// a 5xx may come after it reached the record, a 4xx refusal leaves the edit unsent. Either way
// the folder stays held, each run names the change and fails, and the edit goes up once the
// service takes it.
class MovedFolderServiceError : public ServerDeletionSync,
                                public testing::WithParamInterface<int> {};

TEST_P(MovedFolderServiceError, TheChangeStaysHeldAndGoesUpOnceTaken) {
    const std::string drafts = "Drafts [PA-1 1]";
    MoveDraftsToProjectB(*service_.Model(), demo_);
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "A second draft.\n");
    service_.Fail("PostRecord", FakeFailure{.status = GetParam(),
                                            .body = fakeservice::JsonText(fakeservice::JsonError(
                                                "ApplicationException", "Not now.")),
                                            .contentType = "application/json; charset=utf-8",
                                            // A busy server is asked again a second later.
                                            .retryAfterSeconds = 1,
                                            .times = 0});
    for (int run = 1; run <= 2; ++run) {
        const ChildResult failed = Sync();
        EXPECT_EQ(failed.exitCode, 1) << run << failed.out << failed.err;
        EXPECT_THAT(failed.out,
                    HasSubstr("FAILED upload of the change of " + InProject(drafts + "/Draft.txt")))
            << run;
        EXPECT_THAT(failed.out, HasSubstr("kept (gone from its folder on the server, its changes "
                                          "not all sent: tried again next run) " +
                                          InProject(drafts)))
            << run;
        EXPECT_EQ(testsupport::FileBytes(Local(drafts + "/Draft.txt")), "A second draft.\n");
    }
    service_.ClearFailures();

    const ChildResult sent = Sync();
    EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    EXPECT_THAT(sent.out, HasSubstr("uploaded change " + InProject(drafts + "/Draft.txt")));
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[4]).document, "A second draft.\n");
    EXPECT_FALSE(fs::exists(Local(drafts))) << sent.out;
}

INSTANTIATE_TEST_SUITE_P(Statuses, MovedFolderServiceError,
                         testing::Values(502, 500, 503, 400, 403, 409));

// What a run says it did: a copy let go as its record is filed elsewhere is no deletion, and a
// record moved to a folder held here is a move.
TEST_F(ServerDeletionSync, TheReportSaysWhatHappenedToEachCopy) {
    const std::int64_t plan = demo_.documents[0];
    const std::int64_t budget = demo_.documents[1];
    const std::string drafts = "Drafts [PA-1 1]/";
    fs::remove(Local("Plan.txt"));
    // Refiled in "Drafts" after this run listed "Project A", before the deletion's proof read.
    service_.SetRequestHook(
        {.before = [&](fakeservice::FakeServiceRequest& request,
                       fakeservice::FakeModel& model) -> std::optional<FakeFailure> {
            if (IsProofRead(request, plan) && model.records.at(plan).container != demo_.drafts) {
                model.Move(plan, demo_.drafts);
                model.records.at(plan).dateLastUpdated = model.NextUpdateStamp();
            }
            return std::nullopt;
        }});
    const ChildResult letGo = Sync();
    service_.SetRequestHook({});
    EXPECT_EQ(letGo.exitCode, 0) << letGo.out << letGo.err;
    EXPECT_THAT(letGo.out, HasSubstr("let go (deleted here, its record is filed in another "
                                     "folder: not deleted on the server) " +
                                     InProject("Plan.txt")));
    EXPECT_THAT(letGo.out, Not(HasSubstr("deleted on the server " + InProject("Plan.txt"))));
    EXPECT_THAT(letGo.out, HasSubstr(" 0 deletions,"));
    EXPECT_TRUE(service_.Model()->records.contains(plan));

    // Moved into "Drafts", which the run lists after "Project A": held there by the next run.
    {
        auto model = service_.Model();
        model->Move(budget, demo_.drafts);
        model->records.at(budget).dateLastUpdated = model->NextUpdateStamp();
    }
    const ChildResult moved = Sync();
    EXPECT_EQ(moved.exitCode, 0) << moved.out << moved.err;
    const ChildResult settled = Sync();
    EXPECT_EQ(settled.exitCode, 0) << settled.out << settled.err;
    const std::string both = moved.out + settled.out;
    EXPECT_THAT(both, HasSubstr("moved on the server " + InProject("Budget.csv") + " (now " +
                                InProject(drafts + "Budget.csv") + ")"));
    EXPECT_THAT(both, Not(HasSubstr("deleted")));
    EXPECT_THAT(moved.out, HasSubstr(" 0 deletions,"));
}

}  // namespace

namespace {

// A run killed between two removals of a folder the server moved away: the next run finishes
// the removal from what the killed run marked, though every read that could prove the folder
// gone fails, and deletes nothing on the server.
TEST_F(ServerDeletionSync, ARemovalKilledBetweenTwoFilesIsFinishedNextRun) {
    const std::string drafts = "Drafts [PA-1 1]";
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Notes", "txt", "notes\n");
    }
    ASSERT_EQ(Sync().exitCode, 0);
    MoveDraftsToProjectB(*service_.Model(), demo_);
    // Each changed copy goes up to its record before any is removed; the run is killed right
    // after the first removal.
    testsupport::WriteFileBytes(Local(drafts + "/Draft.txt"), "draft, edited\n");
    testsupport::WriteFileBytes(Local(drafts + "/Notes.txt"), "notes, edited\n");
    const std::string killedOut = SyncKilledAfterFirstRemoval().out;
    std::size_t left = 0;
    for (const std::string name : {"Draft.txt", "Notes.txt"}) {
        left += fs::exists(Local(drafts + "/" + name)) ? 1 : 0;
    }
    ASSERT_EQ(left, 1u) << "killed between the two removals\n" << killedOut;

    // Every search that could prove the folder gone from "Project A" fails.
    service_.SetRequestHook({.before = [](fakeservice::FakeServiceRequest& request,
                                          fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        const bool proof = request.endpoint == "ContentRemovals" ||
                           request.Query("q").find("uri:") != std::string::npos;
        return proof ? std::optional(FakeFailure{.status = 500}) : std::nullopt;
    }});
    const ChildResult next = Sync();
    service_.SetRequestHook({});
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << next.out;
    EXPECT_FALSE(fs::exists(Local(drafts))) << killedOut << next.out;
    auto model = service_.Model();
    EXPECT_EQ(model->records.at(demo_.documents[4]).document, "draft, edited\n");
    std::size_t edited = 0;
    for (const auto& [uri, record] : model->records) {
        edited += record.document == "notes, edited\n" ? 1 : 0;
    }
    EXPECT_EQ(edited, 1u) << "the edit went up to its record, once";
}

// A folder removed or renamed here while the run lists it: its files are missing with it, and
// a folder removed here is not removed on the server, nor are its documents.
class FolderGoneDuringItsListing : public ServerDeletionSync,
                                   public testing::WithParamInterface<bool> {
protected:
    // A run during which "Drafts" is taken away (renamed, or moved out of the destination) as
    // its listing starts; the folder is put back after it.
    ChildResult SyncWithDraftsAwayDuringItsListing() {
        const std::string drafts = Local("Drafts [PA-1 1]");
        const std::string aside = GetParam() ? Local("Drafts, kept aside") : folder_.File("aside");
        std::atomic<bool> gone = false;
        service_.SetRequestHook(
            {.before = [&](fakeservice::FakeServiceRequest& request,
                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
                if (IsListingOf(request, demo_.drafts) && !gone.exchange(true)) {
                    fs::rename(drafts, aside);
                }
                return std::nullopt;
            }});
        const ChildResult pass = Sync();
        service_.SetRequestHook({});
        EXPECT_TRUE(gone) << pass.out;
        if (gone) {
            fs::rename(aside, drafts);
        }
        return pass;
    }
};

TEST_P(FolderGoneDuringItsListing, DeletesNothingOnTheServer) {
    const bool renamed = GetParam();
    std::vector<std::int64_t> held{demo_.documents[4]};
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        for (int i = 0; i < 28; ++i) {
            held.push_back(fakeservice::AddDemoDocument(*model, demo, demo_.drafts,
                                                        "D" + std::to_string(i), "txt", "d\n"));
        }
    }
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string drafts = Local("Drafts [PA-1 1]");
    std::atomic<bool> gone = false;
    service_.SetRequestHook({.before = [&](fakeservice::FakeServiceRequest& request,
                                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
        if (IsListingOf(request, demo_.drafts) && !gone.exchange(true)) {
            if (renamed) {
                fs::rename(drafts, Local("Drafts, kept aside"));
            } else {
                fs::remove_all(drafts);
            }
        }
        return std::nullopt;
    }});
    const ChildResult pass = Sync();
    service_.SetRequestHook({});
    ASSERT_TRUE(gone) << pass.out;
    EXPECT_EQ(pass.exitCode, 1) << pass.out;
    EXPECT_EQ(RequestsTo("POST", "/Delete").size(), 0u) << pass.out;
    const auto model = service_.Model();
    EXPECT_TRUE(std::all_of(held.begin(), held.end(), [&](std::int64_t uri) {
        return model->records.contains(uri);
    })) << pass.out;
}

// What the server added to the folder meanwhile (a record, a sub-folder and its record) cannot
// be placed while the folder is gone; the folder put back, the next run (incremental) places it.
TEST_P(FolderGoneDuringItsListing, WhatItsListingCouldNotPlaceIsPlacedOnceItIsBack) {
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        fakeservice::AddDemoDocument(*model, demo, demo_.drafts, "Late", "txt", "late\n");
        const std::int64_t sub = fakeservice::AddDemoContainer(
            *model, demo_, {.title = "Sub", .number = "S-1", .container = demo_.drafts});
        fakeservice::AddDemoDocument(*model, demo, sub, "Inner", "txt", "inner\n");
    }
    const ChildResult pass = SyncWithDraftsAwayDuringItsListing();

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    const Tree here = LocalTree();
    const std::string folder = InProject("Drafts [PA-1 1]/");
    EXPECT_EQ(here.count(folder + "Late.txt"), 1u) << pass.out << next.out;
    EXPECT_EQ(here.count(folder + "Sub [S-1]/Inner.txt"), 1u) << pass.out << next.out;
    EXPECT_EQ(here.size(), SeedTree().size() + 2) << pass.out << next.out;
}

// A held copy whose record moved out of the tree meanwhile cannot be removed while its folder
// is gone; the folder put back, the next run removes it, and sends nothing as new.
TEST_P(FolderGoneDuringItsListing, ACopyWhoseRecordMovedOutIsRemovedOnceItIsBack) {
    const std::int64_t draft = demo_.documents[4];
    {
        auto model = service_.Model();
        const std::int64_t archive =
            fakeservice::AddDemoContainer(*model, demo_, {.title = "Archive", .number = "AR-1"});
        model->Move(draft, archive);
    }
    const std::size_t records = service_.Model()->records.size();
    const ChildResult pass = SyncWithDraftsAwayDuringItsListing();
    EXPECT_THAT(pass.out, Not(HasSubstr("removed here (gone"))) << "its copy went with the folder";
    EXPECT_THAT(pass.out, HasSubstr("kept (gone from its folder on the server while the folder "
                                    "was removed or renamed here"));

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty()) << pass.out << next.out;
    EXPECT_EQ(service_.Model()->records.size(), records) << pass.out << next.out;
    EXPECT_FALSE(fs::exists(Local("Drafts [PA-1 1]/Draft.txt"))) << pass.out << next.out;
    EXPECT_THAT(next.out, HasSubstr("removed here (gone from its folder on the server) " +
                                    InProject("Drafts [PA-1 1]/Draft.txt")));
}

// The same for a held sub-folder moved out of the tree meanwhile: its copies, unchanged, are
// neither reported as changed here nor met as conflicts; once the folder is back it goes.
TEST_P(FolderGoneDuringItsListing, ASubFolderMovedOutIsRemovedOnceItIsBack) {
    std::int64_t sub = 0;
    {
        auto model = service_.Model();
        fakeservice::FakeDemo demo = demo_;
        sub = fakeservice::AddDemoContainer(
            *model, demo_, {.title = "Sub", .number = "S-1", .container = demo_.drafts});
        fakeservice::AddDemoDocument(*model, demo, sub, "Inner", "txt", "inner\n");
    }
    ASSERT_EQ(Sync().exitCode, 0);
    const std::string held = Local("Drafts [PA-1 1]/Sub [S-1]");
    ASSERT_TRUE(fs::exists(held + "/Inner.txt"));
    {
        auto model = service_.Model();
        model->Move(sub, fakeservice::AddDemoContainer(*model, demo_,
                                                       {.title = "Archive", .number = "AR-1"}));
    }
    const std::size_t records = service_.Model()->records.size();
    const ChildResult pass = SyncWithDraftsAwayDuringItsListing();
    for (const char* told : {"kept (changed here", "conflict (", "removed here (gone"}) {
        EXPECT_THAT(pass.out, Not(HasSubstr(told))) << "its copies went with the folder";
    }

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("conflict ("))) << pass.out << next.out;
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty()) << pass.out << next.out;
    EXPECT_EQ(service_.Model()->records.size(), records) << pass.out << next.out;
    EXPECT_FALSE(fs::exists(held)) << pass.out << next.out;
}

// A run killed right after it moved a refresh into place leaves the copy holding a revision
// the server held; the run after meets the folder gone, and the record revised again. The
// folder put back, the copy is still known as that revision's: the new one comes down over it,
// with no conflict.
TEST_P(FolderGoneDuringItsListing, AKilledRefreshIsStillKnownOnceTheFolderIsBack) {
    ASSERT_EQ(Sync().exitCode, 0);
    const std::int64_t draft = demo_.documents[4];
    const std::string path = Local("Drafts [PA-1 1]/Draft.txt");
    fakeservice::ReviseDemoDocument(*service_.Model(), draft, "revised there\n");
    const ChildResult killed = SyncWithShim({{"LS_TORTURE_KILL_AFTER_DOWNLOAD", "1"}});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ASSERT_EQ(testsupport::FileBytes(path), "revised there\n");
    fakeservice::ReviseDemoDocument(*service_.Model(), draft, "revised there again\n");
    const ChildResult pass = SyncWithDraftsAwayDuringItsListing();

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("conflict ("))) << pass.out << next.out;
    EXPECT_EQ(testsupport::FileBytes(path), "revised there again\n") << pass.out << next.out;
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty()) << pass.out << next.out;
}

// A new file whose upload made its record but got no answer, its folder then taken away while
// the next run lists it (the record's download fails there): the file stays marked, and once
// the folder is back it takes the record up, one record and one copy.
TEST_P(FolderGoneDuringItsListing, ANewFileWhoseAnswerWasLostTakesUpItsRecordOnceItIsBack) {
    const std::string bytes = "sent, its answer lost\n";
    testsupport::WriteFileBytes(Local("Drafts [PA-1 1]/New.txt"), bytes);
    service_.SetRequestHook(
        {.after = [](const fakeservice::FakeServiceRequest& request, fakeservice::FakeModel&,
                     fakeservice::ScriptedHttpReply& reply) {
            if (request.endpoint == "PostRecord") {
                reply.ending = fakeservice::ScriptedHttpReply::Ending::Reset;
            }
        }});
    const ChildResult lost = Sync();
    service_.SetRequestHook({});
    ASSERT_EQ(RecordsHolding(bytes).size(), 1u) << lost.out;
    const ChildResult pass = SyncWithDraftsAwayDuringItsListing();

    const ChildResult next = Sync();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(next.out, Not(HasSubstr("uploaded new"))) << pass.out << next.out;
    EXPECT_EQ(RecordsHolding(bytes).size(), 1u) << pass.out << next.out;
    EXPECT_EQ(FilesHolding(bytes), std::vector<std::string>{InProject("Drafts [PA-1 1]/New.txt")})
        << pass.out << next.out;
}

INSTANTIATE_TEST_SUITE_P(RemovedOrRenamed, FolderGoneDuringItsListing, testing::Bool());

}  // namespace
