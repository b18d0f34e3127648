// The destination itself removed (or removed and made again) while a run syncs its top folder,
// and a state that cannot keep a mark before what depends on it goes: nothing is deleted on the
// server for either, and nothing is sent whose mark was not kept first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "synchost/HostState.h"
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
class TopFolderSync : public EndToEndSync {
protected:
    void SetUp() override {
        const ChildResult first = SyncTop();
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    }
    ChildResult SyncTop() const {
        return Run({"--service-url", service_.BaseUrl(), "--location",
                    std::to_string(demo_.projectA), destination_});
    }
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

}  // namespace
