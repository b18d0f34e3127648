// The destination itself removed (or removed and made again) while a run syncs its top folder,
// or replaced as a run starts, and a state that cannot keep a mark before what depends on it
// goes, or whose files are removed: nothing is deleted on the server for any, nothing is sent
// whose mark was not kept first, and no state is kept in what stands at the destination's path.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "synchost/HostState.h"
#include "synchost/LocalNames.h"
#include "synchost/StateJournal.h"
#include "tests/synchost/EndToEndSyncFixture.h"

namespace {

namespace fs = std::filesystem;
using fakeservice::FakeFailure;
using fakeservice::FakeServiceRequest;
using testing::HasSubstr;
using testsupport::ChildResult;
using testsupport::EndToEndSync;
using testsupport::IsListingOf;

// Whole syncs of "Project A" as the top folder: its four documents are the destination's own.
class TopFolder : public EndToEndSync {
protected:
    std::vector<std::string> TopArguments() const {
        return {"--service-url", service_.BaseUrl(), "--location", std::to_string(demo_.projectA),
                destination_};
    }
    ChildResult SyncTop() const { return Run(TopArguments()); }
    std::string Top(const std::string& name) const { return destination_ + "/" + name; }
    // A sync during which `act` runs once, as the top folder's listing starts.
    ChildResult SyncActingAtTopListing(const std::function<void()>& act) {
        std::atomic<bool> acted = false;
        service_.SetRequestHook(
            {.before = [&](FakeServiceRequest& request,
                           fakeservice::FakeModel&) -> std::optional<FakeFailure> {
                if (IsListingOf(request, demo_.projectA) && !acted.exchange(true)) {
                    act();
                }
                return std::nullopt;
            }});
        const ChildResult pass = SyncTop();
        service_.SetRequestHook({});
        EXPECT_TRUE(acted) << pass.out;
        return pass;
    }
    bool AllDocumentsOnTheServer() {
        const auto model = service_.Model();
        return std::all_of(demo_.documents.begin(), demo_.documents.end(),
                           [&](std::int64_t uri) { return model->records.contains(uri); });
    }
    // The program's own files in the destination (the state, its journal, a state being
    // written).
    std::set<std::string> HostFiles() const {
        std::set<std::string> names = testsupport::NamesIn(destination_);
        std::erase_if(names,
                      [](const std::string& name) { return !synchost::IsHostFileName(name); });
        return names;
    }
};

// The same, after a first sync.
class TopFolderSync : public TopFolder {
protected:
    void SetUp() override {
        const ChildResult first = SyncTop();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
};

// How the destination goes while the top folder is listed.
enum class Gone { Removed, RemovedAndMadeAgain, MovedAsideAndMadeAgain };

const char* NameOf(Gone gone) {
    switch (gone) {
        case Gone::Removed:
            return "Removed";
        case Gone::RemovedAndMadeAgain:
            return "RemovedAndMadeAgain";
        default:
            return "MovedAsideAndMadeAgain";
    }
}

void PrintTo(Gone gone, std::ostream* out) {
    *out << NameOf(gone);
}

class DestinationGoneDuringTopListing : public TopFolderSync,
                                        public testing::WithParamInterface<Gone> {};

// Each file of the top folder is missing with the destination, not deleted here: nothing is
// deleted on the server, and the run keeps no state in a folder made again at its path (the
// next run there, a first one, would take every file it held for one deleted there).
TEST_P(DestinationGoneDuringTopListing, DeletesNothingOnTheServer) {
    const std::string aside = folder_.File("aside");
    const ChildResult pass = SyncActingAtTopListing([&] {
        if (GetParam() == Gone::MovedAsideAndMadeAgain) {
            fs::rename(destination_, aside);
        } else {
            fs::remove_all(destination_);
        }
        if (GetParam() != Gone::Removed) {
            fs::create_directory(destination_);
        }
    });
    EXPECT_EQ(pass.exitCode, 1) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out;
    EXPECT_TRUE(AllDocumentsOnTheServer()) << pass.out;
    if (GetParam() == Gone::Removed) {
        EXPECT_THAT(pass.out, HasSubstr("held back (not sent) Plan.txt: its folder was removed"));
    }
    if (GetParam() != Gone::Removed) {
        EXPECT_TRUE(fs::is_empty(destination_)) << "kept in the folder made again\n" << pass.out;
    }
    if (GetParam() == Gone::MovedAsideAndMadeAgain) {
        EXPECT_EQ(testsupport::FileBytes(aside + "/Plan.txt"), SeedTree().at(In("Plan.txt")));
    }

    const ChildResult next = SyncTop();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out << next.out;
    EXPECT_TRUE(AllDocumentsOnTheServer()) << pass.out << next.out;
    EXPECT_EQ(testsupport::FileBytes(Top("Plan.txt")), SeedTree().at(In("Plan.txt")));
}

INSTANTIATE_TEST_SUITE_P(Ways, DestinationGoneDuringTopListing,
                         testing::Values(Gone::Removed, Gone::RemovedAndMadeAgain,
                                         Gone::MovedAsideAndMadeAgain),
                         [](const testing::TestParamInfo<Gone>& info) {
                             return NameOf(info.param);
                         });

// A state that cannot be written when a change here is to go (neither its journal nor the
// state saved whole, which keeps a mark of the top folder's map): its mark is not kept, so it
// does not go, and the run names it (and exits with 2); once the state can be written again, it
// goes.
struct UnkeptMarkCase {
    const char* name;
    // The change made here before the run, the request that would send it, and the line that
    // names it as not sent.
    std::function<void(const std::string& plan)> change;
    const char* method;
    const char* sentTo;
    const char* notSent;
};

void PrintTo(const UnkeptMarkCase& unkept, std::ostream* out) {
    *out << unkept.name;
}

class MarkNotKept : public TopFolderSync, public testing::WithParamInterface<UnkeptMarkCase> {};

TEST_P(MarkNotKept, NothingGoesWithoutItsMark) {
    const std::string plan = Top("Plan.txt");
    GetParam().change(plan);
    const std::string journal = Top(std::string(synchost::StateJournal::kFileName));
    const std::string saved = Top(std::string(synchost::HostState::kFileName) + ".new");
    // Folders where the journal and the state saved whole go: neither can be made.
    const ChildResult pass = SyncActingAtTopListing([&] {
        fs::remove(journal);
        fs::create_directory(journal);
        fs::create_directory(saved);
    });
    EXPECT_EQ(pass.exitCode, 2) << pass.out;
    EXPECT_THAT(pass.out, testing::ContainsRegex("FAILED (keeping|saving) the state")) << pass.out;
    EXPECT_THAT(pass.out, HasSubstr(GetParam().notSent)) << pass.out;
    EXPECT_THAT(RequestsTo(GetParam().method, GetParam().sentTo), testing::IsEmpty()) << pass.out;
    EXPECT_TRUE(AllDocumentsOnTheServer()) << pass.out;

    fs::remove(journal);
    fs::remove(saved);
    const ChildResult next = SyncTop();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_EQ(RequestsTo(GetParam().method, GetParam().sentTo).size(), 1u) << pass.out << next.out;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MarkNotKept,
    testing::Values(
        UnkeptMarkCase{"Deletion", [](const std::string& plan) { fs::remove(plan); }, "POST",
                       "/Delete",
                       "held back (not sent) Plan.txt: deleted here, its deletion not sent: the "
                       "state could not keep its mark first"},
        UnkeptMarkCase{
            "Edit",
            [](const std::string& plan) { testsupport::WriteFileBytes(plan, "plan, edited\n"); },
            "POST", "/Record",
            "FAILED upload of the change of Plan.txt: 0x80004004 not sent: the state "
            "could not keep its mark first"},
        UnkeptMarkCase{"NewFile",
                       [](const std::string& plan) {
                           testsupport::WriteFileBytes(
                               (fs::path(plan).parent_path() / "New.txt").string(), "a new file\n");
                       },
                       "POST", "/Record",
                       "FAILED upload of New.txt: 0x80004004 not sent: the state could not keep "
                       "its mark first"}),
    [](const testing::TestParamInfo<UnkeptMarkCase>& info) { return info.param.name; });

// The state's files removed while a run goes (as the user's removal of the whole destination
// does): the run stops with 2, sends nothing more, and makes neither again, in a first run
// (whose state file is its claim) as in a later one.
class StateRemovedDuringARun : public TopFolder, public testing::WithParamInterface<bool> {};

TEST_P(StateRemovedDuringARun, IsNotMadeAgain) {
    const bool firstRun = GetParam();
    if (!firstRun) {
        ASSERT_EQ(SyncTop().exitCode, 0);
        testsupport::WriteFileBytes(Top("Plan.txt"), "plan, edited\n");
    }
    const ChildResult pass = SyncActingAtTopListing([&] {
        fs::remove(Top(std::string(synchost::HostState::kFileName)));
        fs::remove(Top(std::string(synchost::StateJournal::kFileName)));
    });
    EXPECT_EQ(pass.exitCode, 2) << pass.out;
    EXPECT_THAT(pass.out, HasSubstr("removed or replaced while the run went on")) << pass.out;
    EXPECT_THAT(HostFiles(), testing::IsEmpty()) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Record"), testing::IsEmpty()) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, StateRemovedDuringARun, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FirstRun" : "LaterRun";
                         });

// What stands at the destination's path once the run read its state.
enum class Replacement { CopyLackingOneDocument, EmptyFolder };

const char* NameOf(Replacement replacement) {
    return replacement == Replacement::EmptyFolder ? "EmptyFolder" : "CopyLackingOneDocument";
}

void PrintTo(Replacement replacement, std::ostream* out) {
    *out << NameOf(replacement);
}

class DestinationReplacedAtTheStart : public TopFolderSync,
                                      public testing::WithParamInterface<Replacement> {
protected:
    // A sync during which `act` runs once the run read the destination's state, before the
    // library loads and the run looks at the tree.
    ChildResult SyncActingAfterStateRead(const std::function<void()>& act) const {
        const std::string paused = folder_.File("paused");
        testsupport::ChildEnvironmentChanges environment = Environment();
        environment["LS_PAUSED_AT"] = paused;
        testsupport::StartedChild run(LS_PAUSED_HOST_PROGRAM, TopArguments(), environment);
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!fs::exists(paused) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(fs::exists(paused));
        act();
        fs::remove(paused);
        return run.Wait();
    }
};

// The state read is the folder moved aside's: nothing is deleted for what the folder now at the
// path lacks, and no state goes into it (the next run there is a first run).
TEST_P(DestinationReplacedAtTheStart, IsAFolderGoneHere) {
    testsupport::Tree placed;
    if (GetParam() == Replacement::CopyLackingOneDocument) {
        placed = LocalTree();
        placed.erase("Plan.txt");
    }
    const ChildResult pass = SyncActingAfterStateRead([&] {
        const std::string made = folder_.File("made");
        fs::create_directory(made);
        for (const auto& [path, bytes] : placed) {
            fs::create_directories(fs::path(made + "/" + path).parent_path());
            testsupport::WriteFileBytes(made + "/" + path, bytes);
        }
        fs::rename(destination_, folder_.File("aside"));
        fs::rename(made, destination_);
    });
    EXPECT_EQ(pass.exitCode, 1) << pass.out << pass.err;
    EXPECT_THAT(pass.out, HasSubstr("destination (removed or replaced")) << pass.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out;
    EXPECT_TRUE(AllDocumentsOnTheServer()) << pass.out;
    EXPECT_THAT(HostFiles(), testing::IsEmpty()) << pass.out;
    EXPECT_EQ(LocalTree(), placed) << pass.out;

    const ChildResult next = SyncTop();
    EXPECT_EQ(next.exitCode, 0) << pass.out << next.out;
    EXPECT_THAT(RequestsTo("POST", "/Delete"), testing::IsEmpty()) << pass.out << next.out;
    EXPECT_TRUE(AllDocumentsOnTheServer()) << pass.out << next.out;
    EXPECT_EQ(testsupport::FileBytes(Top("Plan.txt")), SeedTree().at(In("Plan.txt")));
}

INSTANTIATE_TEST_SUITE_P(Ways, DestinationReplacedAtTheStart,
                         testing::Values(Replacement::CopyLackingOneDocument,
                                         Replacement::EmptyFolder),
                         [](const testing::TestParamInfo<Replacement>& info) {
                             return NameOf(info.param);
                         });

}  // namespace
