// Whole syncs in both directions, run after run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fakeservice/LoopbackHttpServer.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using fakeservice::FakeDemo;
using fakeservice::FakeServiceRequest;
using testing::HasSubstr;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::kProject;
using testsupport::Tree;

TEST_F(EndToEndSync, TheFirstPassBringsTheSeedInRounds) {
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_EQ(LocalTree(), SeedTree());
    // Five children of "Project A" in pages of 2.
    EXPECT_THAT(pass.out, HasSubstr("folder "s + kProject + " (round 3)"));
    EXPECT_THAT(pass.out, testing::Not(HasSubstr("FAILED")));
}

TEST_F(EndToEndSync, TheDefaultRunSyncsItsOwnSeedIntoAnEmptyFolder) {
    const ChildResult run = Run({destination_});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr("serving a seeded fake ServiceAPI at http://127.0.0.1:"));
    EXPECT_EQ(LocalTree(), SeedTree());
}

TEST_F(EndToEndSync, ARecordTitledToClimbOutLandsInsideTheFolder) {
    FakeDemo demo = demo_;
    fakeservice::AddDemoDocument(*service_.Model(), demo, demo.projectA, "../x", "txt", "out?");
    const ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_EQ(testsupport::FileBytes(destination_ + "/" + kProject + "/.._x.txt"), "out?");
    EXPECT_FALSE(fs::exists(fs::path(destination_) / "Demo/x.txt"));
    EXPECT_FALSE(fs::exists(fs::path(folder_.Path()) / "x.txt"));
}

TEST_F(EndToEndSync, TwoPassesBringChangesBothWays) {
    ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    ASSERT_EQ(LocalTree(), SeedTree());
    FakeDemo demo = demo_;

    const std::int64_t plan = demo.documents[0];
    const std::int64_t budget = demo.documents[1];
    const std::int64_t minutes = demo.documents[2];
    const std::int64_t contacts = demo.documents[3];
    std::int64_t agenda = 0;
    {
        auto model = service_.Model();
        fakeservice::ReviseDemoDocument(*model, plan, "Plan, second revision\n");
        agenda = fakeservice::AddDemoDocument(*model, demo, demo.projectA, "Agenda", "txt",
                                              "1. Welcome\n2. Budget\n");
        fakeservice::RemoveDemoRecord(*model, demo, budget);
    }
    const fs::path project = fs::path(destination_) / kProject;
    const std::string note = "A note written here \xE2\x9C\x93\r\n\0with a NUL"s;
    testsupport::WriteFileBytes((project / "Local note.txt").string(), note);
    fs::remove(project / "Minutes.md");
    const std::string edited =
        testsupport::FileBytes((project / "Contacts.txt").string()) + "Eli <eli@example.org>\n";
    testsupport::WriteFileBytes((project / "Contacts.txt").string(), edited);
    service_.ClearRequests();

    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    // The container is listed incrementally.
    const std::string container = "container:" + std::to_string(demo_.projectA);
    bool incremental = false;
    for (const FakeServiceRequest& search : RequestsTo("GET", "/Record")) {
        const std::string query = search.Query("q");
        incremental |=
            query.starts_with(container) && query.find(" and updated>=") != std::string::npos;
    }
    EXPECT_TRUE(incremental);
    // Only the changed and the new document are downloaded. The edited one is read once, before
    // its revision goes up: the check that the server still has the copy this side started from.
    // Nothing is read after the uploads.
    std::vector<std::int64_t> read;
    bool uploaded = false;
    for (const FakeServiceRequest& request : service_.Requests()) {
        if (request.method == "GET" && request.path.ends_with("/file/document")) {
            EXPECT_FALSE(uploaded) << request.path;
            read.push_back(UriIn(request.path));
        }
        uploaded |= request.method == "POST" && request.path.ends_with("/Record");
    }
    EXPECT_THAT(read, testing::UnorderedElementsAre(plan, agenda, contacts));
    EXPECT_THAT(DownloadedPaths(pass.out),
                testing::UnorderedElementsAre(std::string(kProject) + "/Plan.txt",
                                              std::string(kProject) + "/Agenda.txt"));
    // The new file went up whole into its container; the edit went up as a revision of its
    // record; the deleted file's record is gone.
    const std::vector<FakeServiceRequest> uploads = RequestsTo("POST", "/Record");
    const auto carries = [&](const std::string& bytes) {
        return std::count_if(uploads.begin(), uploads.end(), [&](const FakeServiceRequest& post) {
            return post.body.find(bytes) != std::string::npos;
        });
    };
    EXPECT_EQ(carries(note), 1);
    EXPECT_EQ(carries(edited), 1);
    {
        auto model = service_.Model();
        EXPECT_FALSE(model->records.contains(minutes));
        const auto created =
            std::find_if(model->records.begin(), model->records.end(),
                         [](const auto& entry) { return entry.second.title == "Local note"; });
        ASSERT_NE(created, model->records.end());
        EXPECT_EQ(created->second.container, demo_.projectA);
        EXPECT_EQ(created->second.document, note);
        ASSERT_TRUE(model->records.contains(contacts));
        EXPECT_EQ(model->records.at(contacts).revisions, 1);
        EXPECT_EQ(model->records.at(contacts).document, edited);
    }
    // Locally: the new revision and the new document arrived, the removed one went.
    Tree expected = SeedTree();
    const std::string in = std::string(kProject) + "/";
    expected.erase(in + "Budget.csv");
    expected.erase(in + "Minutes.md");
    expected[in + "Plan.txt"] = "Plan, second revision\n";
    expected[in + "Agenda.txt"] = "1. Welcome\n2. Budget\n";
    expected[in + "Contacts.txt"] = edited;
    expected[in + "Local note.txt"] = note;
    EXPECT_EQ(LocalTree(), expected);
}

// Records made and revised by a pass are listed by the next one like any other.
TEST_F(EndToEndSync, WhatWentUpIsListedByTheNextPass) {
    ASSERT_EQ(Sync().exitCode, 0);
    const fs::path project = fs::path(destination_) / kProject;
    testsupport::WriteFileBytes((project / "Local note.txt").string(), "Made here.\n");
    testsupport::WriteFileBytes((project / "Contacts.txt").string(), "Eli <eli@example.org>\n");
    ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    ASSERT_THAT(pass.out, HasSubstr("uploaded new "s + kProject + "/Local note.txt"));
    ASSERT_THAT(pass.out, HasSubstr("uploaded change "s + kProject + "/Contacts.txt"));
    const Tree synced = LocalTree();
    service_.ClearRequests();

    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, testing::Not(HasSubstr("FAILED")));
    EXPECT_EQ(LocalTree(), synced);
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty());
}

// A revision sent in one pass is in step with the server for the next: that pass downloads
// nothing, and the next edit goes up without a conflict.
TEST_F(EndToEndSync, ARevisionThatWentUpIsNotDownloadedAgain) {
    ChildResult first = Sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const fs::path contacts = fs::path(destination_) / kProject / "Contacts.txt";
    testsupport::WriteFileBytes(contacts.string(), "Eli <eli@example.org>\n");
    ChildResult pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    ASSERT_THAT(pass.out, HasSubstr("uploaded change "s + kProject + "/Contacts.txt"));
    service_.ClearRequests();

    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, testing::Not(HasSubstr("FAILED")));
    EXPECT_THAT(DownloadedPaths(pass.out), testing::IsEmpty());
    EXPECT_THAT(RequestsTo("GET", "/file/document"), testing::IsEmpty());

    testsupport::WriteFileBytes(contacts.string(), "Zoe <zoe@example.org>\n");
    pass = Sync();
    ASSERT_EQ(pass.exitCode, 0) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("uploaded change "s + kProject + "/Contacts.txt"));
    EXPECT_THAT(pass.out, testing::Not(HasSubstr("FAILED")));
    EXPECT_THAT(pass.out, testing::Not(HasSubstr("conflict (")));
    EXPECT_EQ(service_.Model()->records.at(demo_.documents[3]).document, "Zoe <zoe@example.org>\n");
}

// The fixture lists incrementally only: a document whose download failed is not listed again
// by the next incremental listing, so its folder's next listing is a full one.
TEST_F(EndToEndSync, ADownloadThatFailedIsTriedAgainNextRun) {
    service_.Fail("ReadDocument", fakeservice::FakeFailure{.times = 1});
    service_.Fail("ReadDocument", fakeservice::FakeFailure{.status = 500});
    const ChildResult failed = Sync();
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    ASSERT_THAT(failed.out, HasSubstr("FAILED download of "));
    ASSERT_NE(LocalTree(), SeedTree());

    const ChildResult again = Sync();
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(DownloadedPaths(again.out).size(), 1u) << again.out;
    EXPECT_EQ(LocalTree(), SeedTree());

    // Once in step, the next listing is incremental again: it reads no document.
    service_.ClearRequests();
    const ChildResult quiet = Sync();
    ASSERT_EQ(quiet.exitCode, 0) << quiet.out << quiet.err;
    EXPECT_THAT(RequestsTo("GET", "/file/document"), testing::IsEmpty());
}

// The same where the listing stops past the page of the failed download: the next run goes on
// from there and does not list that page, so the one after lists the folder from the start.
TEST_F(EndToEndSync, ADownloadThatFailedBeforeTheListingStoppedIsTriedAgain) {
    service_.Fail("ReadDocument", fakeservice::FakeFailure{.status = 500});
    service_.SetRequestHook(
        {.before = [failed = false](FakeServiceRequest& request, fakeservice::FakeModel&) mutable
         -> std::optional<fakeservice::FakeFailure> {
            if (failed || request.endpoint != "SearchRecords" || request.Query("start").empty() ||
                request.Query("start") == "1") {
                return std::nullopt;
            }
            failed = true;
            return fakeservice::FakeFailure{.status = 500};
        }});
    const ChildResult stopped = Sync();
    ASSERT_EQ(stopped.exitCode, 1) << stopped.out << stopped.err;
    ASSERT_THAT(stopped.out, HasSubstr("FAILED download of "));
    ASSERT_THAT(stopped.out, HasSubstr("FAILED listing of folder "));
    service_.SetRequestHook({});

    const ChildResult goesOn = Sync();
    const ChildResult again = Sync();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(LocalTree(), SeedTree()) << goesOn.out << again.out;
}

// The environment of a run that reaches no proxy: an unknown name goes to none either.
testsupport::ChildEnvironmentChanges WithoutProxy(
    testsupport::ChildEnvironmentChanges environment) {
    for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment[proxy] = std::nullopt;
    }
    return environment;
}

// A run that cannot start says why on its failure line, as a failed download does: the
// server's refusal with its status, or the transport's error.
TEST_F(EndToEndSync, AStartThatFailsSaysWhy) {
    service_.RequireBasicSignIn("dana", "right");
    std::string wrongPassword = service_.BaseUrl();
    wrongPassword.insert(wrongPassword.find("://") + 3, "dana:wrong@");
    std::string closedPort;
    {
        fakeservice::LoopbackHttpServer gone;
        closedPort = gone.Url("/HPRMServiceAPI");
    }
    const struct {
        const char* name;
        std::string url;
        const char* reason;
    } cases[] = {
        {"refused sign-in", wrongPassword, ": 0x80004005 Unauthorized (401)"},
        {"closed port", closedPort,
         ": 0x80004005 Error (12029) (A connection to the server could not be established.)"},
        {"unknown host", "http://records.invalid/HPRMServiceAPI",
         ": 0x80004005 Error (12007) (The server name could not be resolved.)"},
    };
    const testsupport::ChildEnvironmentChanges environment = WithoutProxy(Environment());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult run = testsupport::RunChild(
            LS_HOST_PROGRAM, {"--service-url", c.url, folder_.File(c.name)}, environment);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        const std::vector<std::string> lines = ReportedPaths(run.out, "FAILED start of the sync");
        ASSERT_EQ(lines.size(), 1u) << run.out;
        EXPECT_THAT(lines[0], testing::EndsWith(c.reason));
        EXPECT_THAT(run.out, testing::Not(HasSubstr("wrong")));
    }
}

// A later run that cannot sign in (a changed password), is refused, or reaches no service says
// why as a first one does, whether the main folder's properties (a container's location) or
// its listing (the top classifications') asks first.
TEST_F(EndToEndSync, ALaterRunThatFailsSaysWhy) {
    using Service = std::unique_ptr<fakeservice::FakeServiceApi>;
    const struct {
        const char* name;
        std::function<void(Service&)> fail;
        const char* reason;
    } causes[] = {
        {"password changed", [](Service& service) { service->RequireBasicSignIn("dana", "new"); },
         ": 0x80004005 Unauthorized (401)"},
        {"refused",
         [](Service& service) {
             service->Fail("*", fakeservice::FakeFailure{.status = 403, .times = 0});
         },
         ": 0x80004005 Forbidden (403)"},
        {"service gone", [](Service& service) { service.reset(); },
         ": 0x80004005 Error (12029) (A connection to the server could not be established.)"},
    };
    for (const auto& cause : causes) {
        for (const bool container : {false, true}) {
            SCOPED_TRACE(cause.name + std::string(container ? " (container)" : " (top)"));
            Service service = std::make_unique<fakeservice::FakeServiceApi>();
            const FakeDemo demo = SeedDemo(*service->Model());
            service->RequireBasicSignIn("dana", "first-pw");
            std::string url = service->BaseUrl();
            url.insert(url.find("://") + 3, "dana:first-pw@");
            std::vector<std::string> arguments = {"--service-url", url};
            if (container) {
                arguments.insert(arguments.end(), {"--location", std::to_string(demo.projectA)});
            }
            arguments.push_back(folder_.File(cause.name + std::to_string(container)));
            const ChildResult first = Run(arguments);
            ASSERT_EQ(first.exitCode, 0) << first.out << first.err;

            cause.fail(service);
            const ChildResult later = Run(arguments);
            EXPECT_EQ(later.exitCode, 1) << later.out << later.err;
            const std::vector<std::string> failures = ReportedPaths(later.out, "FAILED ");
            ASSERT_FALSE(failures.empty()) << later.out;
            EXPECT_THAT(failures[0], testing::EndsWith(cause.reason)) << later.out;
            EXPECT_THAT(later.out, testing::Not(HasSubstr("first-pw")));
        }
    }
}

// A step that no answer of the service's own met (a proxy's page, a gateway's time-out, a reset
// connection) says what came instead: an upload, new or an edit, the read of an edit's record
// before it goes, the reads that tell where a new record is filed, a deletion, the search that
// proves where a deleted file's record is filed, and the one that proves a record gone from its
// folder.
TEST_F(EndToEndSync, AFailedStepSaysWhy) {
    ASSERT_EQ(Sync().exitCode, 0);
    const struct {
        const char* name;
        fakeservice::FakeFailure failure;
        // The reason the line gives; null: any, so long as there is one.
        const char* reason;
    } causes[] = {
        {"proxy page", fakeservice::ProxyPage(502, 0), "Bad Gateway (502)"},
        {"gateway time-out", {.status = 504, .times = 0}, "Gateway Timeout (504)"},
        {"reset", {.ending = fakeservice::ScriptedHttpReply::Ending::Reset, .times = 0}, nullptr},
    };
    const auto to = [](const char* endpoint) {
        return
            [endpoint](const FakeServiceRequest& request) { return request.endpoint == endpoint; };
    };
    const auto proof = [](const FakeServiceRequest& request) {
        return request.endpoint == "SearchRecords" &&
               request.Query("q").find(" and uri:") != std::string::npos;
    };
    int round = 0;
    const auto name = [&](const char* stem) { return stem + std::to_string(round) + ".txt"; };
    // A file of its own record, synced, then deleted here.
    const auto deleteHere = [&](const char* stem) {
        testsupport::WriteFileBytes(Local(name(stem)), name(stem));
        Pass();
        fs::remove(Local(name(stem)));
    };
    const std::string failed = ": 0x80004005 ";
    const struct {
        const char* name;
        std::function<bool(const FakeServiceRequest&)> fails;
        // Makes the change whose step fails; the start of its line.
        std::function<std::string()> change;
        // What the line says before the reason, and after it.
        std::string before;
        std::string after;
    } steps[] = {
        {"new file's upload", to("PostRecord"),
         [&] {
             testsupport::WriteFileBytes(Local(name("New")), name("New"));
             return "FAILED upload of " + In(name("New"));
         },
         failed, ""},
        {"edit's upload", to("PostRecord"),
         [&] {
             testsupport::WriteFileBytes(Local("Plan.txt"), "plan " + name(""));
             return "FAILED upload of the change of " + In("Plan.txt");
         },
         failed, ""},
        {"read of an edit's record", to("ReadDocument"),
         [&] {
             testsupport::WriteFileBytes(Local("Contacts.txt"), "contacts " + name(""));
             return "FAILED upload of the change of " + In("Contacts.txt");
         },
         failed, ""},
        {"deletion", to("DeleteRecord"),
         [&] {
             deleteHere("Gone");
             return "FAILED deletion on the server of " + In(name("Gone"));
         },
         failed, ": no answer of the service: tried again next run"},
        {"proof of a deletion's filing", proof,
         [&] {
             deleteHere("Unproven");
             return "held back (not sent) " + In(name("Unproven"));
         },
         ": deleted here, where its record is filed could not be checked (",
         "): not deleted, the next run decides"},
        {"repository's filing rule before a new file goes",
         [](const FakeServiceRequest& request) {
             return request.endpoint == "Database" &&
                    request.Query("properties").find("DatabaseClosedContainer") !=
                        std::string::npos;
         },
         [&] {
             testsupport::WriteFileBytes(Local(name("Ruled")), name("Ruled"));
             return "FAILED upload of " + In(name("Ruled"));
         },
         failed, ""},
        {"container's last part before a new file goes",
         [](const FakeServiceRequest& request) {
             return request.endpoint == "ReadObject" &&
                    request.Query("properties") == "RecordLastPartRecord";
         },
         [&] {
             service_.Model()->database.closedContainer = "Prevent";
             testsupport::WriteFileBytes(Local(name("Part")), name("Part"));
             return "FAILED upload of " + In(name("Part"));
         },
         failed, ""},
        {"proof of a record gone", proof,
         [&] {
             FakeDemo demo = demo_;
             const std::int64_t uri =
                 fakeservice::AddDemoDocument(*service_.Model(), demo, demo.projectA,
                                              "Removed" + std::to_string(round), "txt", "removed");
             Pass();
             fakeservice::RemoveDemoRecord(*service_.Model(), demo, uri);
             return "FAILED deletion check of " + In(name("Removed"));
         },
         failed, ""},
    };
    for (const auto& step : steps) {
        for (const auto& cause : causes) {
            SCOPED_TRACE(std::string(step.name) + ", " + cause.name);
            ++round;
            const std::string line = step.change();
            service_.SetRequestHook(
                {.before = [&](FakeServiceRequest& request, fakeservice::FakeModel&) {
                    return step.fails(request) ? std::optional(cause.failure) : std::nullopt;
                }});
            const ChildResult run = Sync();
            service_.SetRequestHook({});
            EXPECT_EQ(run.exitCode, 1) << run.out;
            const std::vector<std::string> lines = ReportedPaths(run.out, line);
            ASSERT_EQ(lines.size(), 1u) << run.out;
            if (cause.reason != nullptr) {
                EXPECT_EQ(lines[0], step.before + cause.reason + step.after) << run.out;
            } else {
                EXPECT_THAT(lines[0], testing::StartsWith(step.before)) << run.out;
                EXPECT_THAT(lines[0], testing::EndsWith(step.after)) << run.out;
                EXPECT_GT(lines[0].size(), step.before.size() + step.after.size()) << run.out;
            }
            Pass();
        }
    }
}

// A first run that fails before its main folder's listing (a mistyped host, port, path or
// location) says why and keeps nothing: the folder stays as it found it (not made, or as it
// was), and the corrected command syncs it.
TEST_F(EndToEndSync, AFirstRunThatFailsKeepsNothingSoTheCorrectedOneSyncs) {
    std::string closedPort;
    {
        fakeservice::LoopbackHttpServer gone;
        closedPort = gone.Url("/HPRMServiceAPI");
    }
    const struct {
        const char* name;
        std::vector<std::string> mistyped;
        const char* reason;
        bool folderThere;  // the folder stands before the first run
    } typos[] = {
        {"unknown host",
         {"--service-url", "http://records.invalid/HPRMServiceAPI"},
         "(The server name could not be resolved.)",
         false},
        {"closed port",
         {"--service-url", closedPort},
         "(A connection to the server could not be established.)",
         true},
        {"wrong path", {"--service-url", service_.BaseUrl() + "X"}, "Not Found (404)", false},
        {"missing location",
         {"--service-url", service_.BaseUrl(), "--location", "424242"},
         "Unable to find object Record with uri 424242",
         true},
        {"unreadable location",
         {"--service-url", service_.BaseUrl(), "--location", "container=5"},
         ": 0x80070057 --location names no record or classification",
         false},
    };
    const testsupport::ChildEnvironmentChanges environment = WithoutProxy(Environment());
    for (const auto& typo : typos) {
        SCOPED_TRACE(typo.name);
        const std::string destination = folder_.File(std::string("home/") + typo.name);
        if (typo.folderThere) {
            fs::create_directories(destination);
        }
        std::vector<std::string> arguments = typo.mistyped;
        arguments.push_back(destination);
        const ChildResult failed = testsupport::RunChild(LS_HOST_PROGRAM, arguments, environment);
        EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
        EXPECT_THAT(ReportedPaths(failed.out, "FAILED "),
                    testing::ElementsAre(HasSubstr(typo.reason)))
            << failed.out;
        EXPECT_EQ(fs::exists(destination), typo.folderThere);
        EXPECT_THAT(testsupport::NamesIn(destination), testing::IsEmpty());

        const ChildResult corrected = testsupport::RunChild(
            LS_HOST_PROGRAM, {"--service-url", service_.BaseUrl(), destination}, environment);
        EXPECT_EQ(corrected.exitCode, 0) << corrected.out << corrected.err;
        EXPECT_EQ(testsupport::FilesBelow(destination, synchost::IsHostFileName), SeedTree());
    }
}

}  // namespace
