#pragma once
// Whole syncs: the stand-in host program, run as a child, against the fake ServiceAPI of this
// test process (seeded with the demo repository), with settings of its own (incremental
// listing only, pages of 2, error lines logged) and a fixed time zone.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fakeservice/FakeServiceApi.h"
#include "fakeservice/FakeServiceDemo.h"
#include "synchost/LocalNames.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace testsupport {

// Where "Project A" lands.
inline constexpr char kProject[] = "Demo/Project A [PA-1]";

// Relative path -> bytes.
using Tree = std::map<std::string, std::string>;

class EndToEndSync : public testing::Test {
protected:
    EndToEndSync() {
        WriteFileBytes(folder_.File("hkcu.reg"),
                       UserSettings({"\"HPRMSync.OnlyDoIncrementalSync\"=dword:00000001",
                                     "\"HPRMSync.PageSize\"=dword:00000002",
                                     "\"KIVO.Log.Error\"=dword:00000001"}));
    }

    ChildEnvironmentChanges Environment() const {
        return {{"LS_REGISTRY_HKCU", folder_.File("hkcu.reg")},
                {"LS_REGISTRY_HKLM", folder_.File("hklm.reg")},
                {"XDG_DOCUMENTS_DIR", folder_.File("docs")},
                {"TZ", "Europe/London"},
                {"LS_SYSTEM_DIR", std::nullopt}};
    }
    ChildResult Run(const std::vector<std::string>& arguments) const {
        return RunChild(LS_HOST_PROGRAM, arguments, Environment());
    }
    std::vector<std::string> SyncArguments() const {
        return {"--service-url", service_.BaseUrl(), destination_};
    }
    ChildResult Sync() const { return Run(SyncArguments()); }
    // A sync that must go through; its report.
    std::string Pass() const {
        const ChildResult pass = Sync();
        EXPECT_EQ(pass.exitCode, 0) << pass.out << pass.err;
        return pass.out;
    }
    // A name in the project folder, and its path here.
    static std::string In(const std::string& name) { return std::string(kProject) + "/" + name; }
    std::string Local(const std::string& name) const { return destination_ + "/" + In(name); }
    // A sync with the randomized check's preloaded library, which `settings` (its variables)
    // tell what to do.
    ChildResult SyncWithShim(const ChildEnvironmentChanges& settings) const {
        ChildEnvironmentChanges environment = Environment();
        // A child built with the sanitizers takes the preloaded library ahead of their runtime.
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        environment["ASAN_OPTIONS"] =
            (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
            "detect_leaks=0:verify_asan_link_order=0";
        environment["LD_PRELOAD"] = LS_KILL_AFTER_RENAME_LIBRARY;
        for (const auto& [name, value] : settings) {
            environment[name] = value;
        }
        return RunChild(LS_HOST_PROGRAM, SyncArguments(), environment);
    }
    // A sync started, not waited for.
    std::unique_ptr<StartedChild> StartSync() const {
        return std::make_unique<StartedChild>(LS_HOST_PROGRAM, SyncArguments(), Environment());
    }

    // The files below the destination (the host's own left out).
    Tree LocalTree() const { return FilesBelow(destination_, synchost::IsHostFileName); }

    // A run killed while the first request `which` picks is on its way: its answer stalled once
    // the service acted (`afterMade`), or a late proxy page before it acts.
    void KillDuring(const std::function<bool(const fakeservice::FakeServiceRequest&)>& which,
                    bool afterMade) {
        std::atomic<bool> met = false;
        service_.SetRequestHook(
            {.before = [&](fakeservice::FakeServiceRequest& request,
                           fakeservice::FakeModel&) -> std::optional<fakeservice::FakeFailure> {
                if (!which(request) || met.exchange(true)) {
                    return std::nullopt;
                }
                return afterMade
                           ? fakeservice::FakeFailure{.ending = fakeservice::ScriptedHttpReply::
                                                          Ending::StallMidBody}
                           : fakeservice::FakeFailure{.status = 502,
                                                      .delay = std::chrono::seconds(20)};
            }});
        const auto killed = StartSync();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!met && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        service_.SetRequestHook({});
        ASSERT_TRUE(met);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        killed->Signal(SIGKILL);
        EXPECT_EQ(killed->Wait().exitCode, -1);
    }

    // The uris of the server's records that hold `bytes`.
    std::vector<std::int64_t> RecordsHolding(const std::string& bytes) {
        std::vector<std::int64_t> uris;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.document == bytes) {
                uris.push_back(uri);
            }
        }
        return uris;
    }
    // The containers of the server's records that hold `bytes`.
    std::vector<std::int64_t> ContainersHolding(const std::string& bytes) {
        std::vector<std::int64_t> containers;
        for (const auto& [uri, record] : service_.Model()->records) {
            if (record.document == bytes) {
                containers.push_back(record.container);
            }
        }
        return containers;
    }
    // The local files that hold `bytes`.
    std::vector<std::string> FilesHolding(const std::string& bytes) const {
        std::vector<std::string> paths;
        for (const auto& [path, held] : LocalTree()) {
            if (held == bytes) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    // `runs` runs; their reports. Fails for a run that exited 0 while `bytes` were on no server.
    std::string RunsNoneCleanWhileUnsent(int runs, const std::string& bytes) {
        std::string reports;
        for (int run = 1; run <= runs; ++run) {
            const ChildResult pass = Sync();
            reports += "--- run " + std::to_string(run) + " exit " + std::to_string(pass.exitCode) +
                       "\n" + pass.out + pass.err;
            EXPECT_FALSE(pass.exitCode == 0 && RecordsHolding(bytes).empty())
                << "run " << run << " exited 0 with the bytes on no server\n"
                << reports;
        }
        return reports;
    }

    // Where the seed's documents land, with their bytes.
    static Tree SeedTree() {
        fakeservice::FakeModel model;
        const fakeservice::FakeDemo demo = SeedDemo(model);
        const auto bytes = [&](std::size_t index) {
            return model.records.at(demo.documents.at(index)).document.value();
        };
        // Folders carry their record numbers, "/" made a space.
        const std::string project = std::string(kProject) + "/";
        return {{project + "Plan.txt", bytes(0)},
                {project + "Budget.csv", bytes(1)},
                {project + "Minutes.md", bytes(2)},
                {project + "Contacts.txt", bytes(3)},
                {project + "Drafts [PA-1 1]/Draft.txt", bytes(4)}};
    }

    // The record uri in a request path ".../Record/<uri>/...".
    static std::int64_t UriIn(const std::string& path) {
        const std::size_t start = path.find("/Record/") + std::strlen("/Record/");
        return std::stoll(path.substr(start, path.find('/', start) - start));
    }

    // The paths that a run's report names on lines beginning with `kind` ("downloaded ").
    static std::vector<std::string> ReportedPaths(const std::string& report,
                                                  std::string_view kind) {
        std::vector<std::string> paths;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with(kind)) {
                paths.push_back(line.substr(kind.size()));
            }
        }
        return paths;
    }
    static std::vector<std::string> DownloadedPaths(const std::string& report) {
        return ReportedPaths(report, "downloaded ");
    }

    std::vector<fakeservice::FakeServiceRequest> RequestsTo(const std::string& method,
                                                            const std::string& pathEnd) const {
        std::vector<fakeservice::FakeServiceRequest> found;
        for (const fakeservice::FakeServiceRequest& request : service_.Requests()) {
            if (request.method == method && request.path.ends_with(pathEnd)) {
                found.push_back(request);
            }
        }
        return found;
    }
    // Waits (polling, for at most a minute) until the fake has had `count` requests of
    // `endpoint`; false when it has not.
    bool AwaitRequests(const std::string& endpoint, std::size_t count) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < until) {
            std::size_t seen = 0;
            for (const fakeservice::FakeServiceRequest& request : service_.Requests()) {
                seen += request.endpoint == endpoint ? 1 : 0;
            }
            if (seen >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The error lines the filter logged in the runs so far.
    std::string ErrorLog() const {
        std::string log;
        for (const auto& [name, bytes] : FilesBelow(folder_.File("docs"))) {
            log += bytes;
        }
        return log;
    }

    fakeservice::FakeServiceApi service_;
    const fakeservice::FakeDemo demo_ = SeedDemo(*service_.Model());
    TempDirectory folder_;
    const std::string destination_ = folder_.File("dest");
};

// The demo's sub-container "Drafts" as it lands here, below the project.
inline const std::string kDrafts = "Drafts [PA-1 1]";

// True for the upload of a new document: a record post that carries a file.
inline bool IsNewUpload(const fakeservice::FakeServiceRequest& request) {
    return request.method == "POST" && request.path.ends_with("/Record") &&
           request.body.find("filename=") != std::string::npos;
}

// True when `request` posts a deletion.
inline bool IsDeletePost(const fakeservice::FakeServiceRequest& request) {
    return request.method == "POST" && request.path.ends_with("/Delete");
}

// True for a listing of the container `uri`: its own search, not a proof read of one record.
inline bool IsListingOf(const fakeservice::FakeServiceRequest& request, std::int64_t uri) {
    if (request.endpoint != "SearchRecords") {
        return false;
    }
    const std::string q = request.Query("q");
    const std::string key = "container:" + std::to_string(uri);
    const std::size_t at = q.find(key);
    if (at == std::string::npos || q.find("uri:") != std::string::npos) {
        return false;
    }
    const std::size_t end = at + key.size();
    return end == q.size() || std::isdigit(static_cast<unsigned char>(q[end])) == 0;
}

// Moves "Drafts" on the server into a new container "Project B" of "Demo".
inline void MoveDraftsToProjectB(fakeservice::FakeModel& model, const fakeservice::FakeDemo& demo) {
    const std::string stamp = model.NextUpdateStamp();
    const std::int64_t projectB = model
                                      .AddRecord({.recordType = demo.folderType,
                                                  .title = "Project B",
                                                  .number = "PB-1",
                                                  .classification = demo.classification,
                                                  .isContainer = true,
                                                  .dateCreated = stamp,
                                                  .dateLastUpdated = stamp})
                                      .uri;
    model.Move(demo.drafts, projectB);
    model.Touch(demo.drafts);
}

}  // namespace testsupport
