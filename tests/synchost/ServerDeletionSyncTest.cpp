// Deletions in whole syncs: what the server deleted never takes local work with it, a local
// deletion the server refuses comes back, and a mass local deletion waits for a flag.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fakeservice::FakeFailure;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;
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
    EXPECT_THAT(pass.out,
                HasSubstr("deleted locally (gone from the server) " + InProject("Budget.csv")));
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

TEST_F(ServerDeletionSync, AFolderDeletedOnTheServerKeepsWhatWasNotSent) {
    const std::string drafts = "Drafts [PA-1 1]/";
    testsupport::WriteFileBytes(Local(drafts + "New.txt"), "not sent yet\n");
    RemoveOnServer(demo_.drafts);

    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("kept (never sent, its folder deleted on the server) " +
                                    InProject(drafts + "New.txt")));
    EXPECT_THAT(pass.out, HasSubstr("kept (deleted on the server, it holds files not sent) " +
                                    InProject("Drafts [PA-1 1]")));
    Tree expected = SeedTree();
    expected.erase(InProject(drafts + "Draft.txt"));
    expected[InProject(drafts + "New.txt")] = "not sent yet\n";
    EXPECT_EQ(LocalTree(), expected);
}

TEST_F(ServerDeletionSync, AFolderDeletedOnTheServerWithNothingUnsentGoesWhole) {
    RemoveOnServer(demo_.drafts);
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("deleted locally (gone from the server) " +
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
        EXPECT_THAT(pass.out,
                    Not(HasSubstr("deleted locally (gone from the server) " + InProject(path))));
        EXPECT_THAT(ReportedPaths(pass.out, "kept (a symbolic link, not followed) "),
                    testing::Contains(InProject(path)))
            << pass.out;
    }
}

// A local deletion that the server refuses brings the document back on the next run.
TEST_F(ServerDeletionSync, ARefusedLocalDeletionBringsTheDocumentBack) {
    fs::remove(Local("Plan.txt"));
    service_.Fail("DeleteRecord",
                  FakeFailure{.status = 500,
                              .body = R"({"ResponseStatus":{"ErrorCode":"ApplicationException",)"
                                      R"("Message":"The record is finalized","Errors":[]}})",
                              .contentType = "application/json; charset=utf-8"});
    const ChildResult refused = Sync();
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_THAT(refused.out,
                HasSubstr("FAILED deletion on the server of " + InProject("Plan.txt")));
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
            return FakeFailure{.status = 500,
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
    EXPECT_THAT(proven.out,
                HasSubstr("deleted locally (gone from the server) " + InProject("Budget.csv")));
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

}  // namespace
