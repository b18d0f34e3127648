// The stand-in host's pass driver against the framework's scripted filter, in this process:
// the host's order over two runs, the state kept between them, and local changes sent back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/text/CodePage.h"
#include "synchost/HostShutdownInformer.h"
#include "synchost/SyncDriver.h"
#include "tests/support/FileFixture.h"
#include "tests/support/ScriptedFilterTest.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using synchost::HostState;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
using testsupport::ScriptedElement;
using testsupport::ScriptedListing;

using Tree = std::map<std::string, std::string>;

// The server's revision text of an item changed at `modified`.
std::u16string RevisionAt(DATE modified) {
    return platform::Utf8ToUtf16("1;" + std::to_string(modified));
}

ScriptedElement Item(const char16_t* name, const char16_t* location, DATE modified) {
    return {.name = name,
            .location = location,
            .lastModified = modified,
            .serverRevision = RevisionAt(modified)};
}

// The item changed on the server at `modified`.
void Revise(ScriptedElement& item, DATE modified) {
    item.lastModified = modified;
    item.serverRevision = RevisionAt(modified);
}

class SyncDriverTest : public testsupport::ScriptedFilterTest {
protected:
    SyncDriverTest() {
        Script().allowsDuplicateNames = true;
        Script().keyPropertyName = u"Quellix.FromServerFileId";
        // Each folder lists what `listings_` holds for its location.
        Script().raises["GetContents"] = [this] {
            const auto found = listings_.find(Filter()._folderLocation);
            Script().listing = found == listings_.end() ? ScriptedListing{} : found->second;
        };
        listings_[u"svc;top"] = {.subFolders = {{.name = u"Docs", .location = u"docs"}},
                                 .items = {Item(u"../x.txt", u"x", 45000.0)}};
        listings_[u"docs"] = {
            .items = {Item(u"a.txt", u"a", 45001.0), Item(u"b.txt", u"b", 45002.0),
                      Item(u"c.txt", u"c", 45003.0), Item(u"d.txt", u"d", 45003.5),
                      Item(u"e.txt", u"e", 45004.123456789)}};
        Script().remoteContents = {{u"x", "X1"}, {u"a", "A1"}, {u"b", "B1"},
                                   {u"c", "C1"}, {u"d", "D1"}, {u"e", "E1"}};
    }

    // One run of the driver over the state kept in the destination; the report's text.
    std::string Run() {
        HostState state("svc", "top");
        std::string error;
        const bool firstRun = state.Load(folder_.Path(), error) == HostState::Loaded::Absent;
        std::ostringstream out;
        synchost::SyncReport report(out);
        const ILSShutdownInformerPtr informer(synchost::HostShutdownInformer::Create(report),
                                              false);
        synchost::SyncDriver(filter_, informer, state, report).Run(firstRun);
        failures_ = report.Failures();
        return out.str();
    }

    Tree LocalTree() const {
        return testsupport::FilesBelow(
            folder_.Path(), [](const std::string& name) { return name == HostState::kFileName; });
    }

    std::map<std::u16string, ScriptedListing> listings_;
    testsupport::TempDirectory folder_;
    int failures_ = -1;
};

TEST_F(SyncDriverTest, FirstRunMirrorsTheTreeInTheHostsOrder) {
    const std::string report = Run();
    EXPECT_EQ(failures_, 0) << report;
    EXPECT_EQ(LocalTree(), (Tree{{".._x.txt", "X1"},
                                 {"Docs/a.txt", "A1"},
                                 {"Docs/b.txt", "B1"},
                                 {"Docs/c.txt", "C1"},
                                 {"Docs/d.txt", "D1"},
                                 {"Docs/e.txt", "E1"}}));
    EXPECT_THAT(report, HasSubstr("folder (top) (round 1): 1 sub-folders, 1 items\n"));
    EXPECT_THAT(report, HasSubstr("folder Docs (round 1): 0 sub-folders, 5 items\n"));
    // The main-folder pass lists nothing, then the folders are listed depth first.
    std::vector<std::string> listings;
    for (const std::string& call : Filter().Calls()) {
        if (call.starts_with("GetContents")) {
            listings.push_back(call);
        }
    }
    EXPECT_THAT(listings, testing::ElementsAre("GetContents null 3", "GetContents map 2",
                                               "GetContents map 2"));
    EXPECT_THAT(Filter().Calls(), Contains("StoreRepositoryProperties"));

    HostState state("", "");
    std::string error;
    ASSERT_EQ(state.Load(folder_.Path(), error), HostState::Loaded::Read);
    EXPECT_EQ(state.Root().map->Str(u"KIVO.WebServiceURL"), u"svc");
    EXPECT_EQ(state.Root().map->Str(u"Quellix.RepositoryType"), u"TEST");
    ASSERT_EQ(state.Root().folders.size(), 1u);
    EXPECT_EQ(state.Root().folders[0].items.size(), 5u);
}

TEST_F(SyncDriverTest, SecondRunBringsChangesBothWaysAndKeepsConflicts) {
    Run();
    HostState first("", "");
    std::string error;
    ASSERT_EQ(first.Load(folder_.Path(), error), HostState::Loaded::Read);
    const fs::path docs = fs::path(folder_.Path()) / "Docs";

    // On the server: a changed, b gone, d changed; c as it was downloaded.
    auto& items = listings_[u"docs"].items;
    Revise(items[0], 45001.5);
    Script().remoteContents[u"a"] = "A2";
    items.erase(items.begin() + 1);
    Script().deletedKeys = {u"b"};
    Revise(items[2], 45003.75);
    Script().remoteContents[u"d"] = "D2";
    Script().existingRemote = {u"c"};
    Script().remoteHashes[u"c"] =
        *first.Root().folders[0].items[2].map->Str(u"Quellix.FromServerETag");
    Script().uploadedIdentity = u"n";
    // Here: x deleted, c and d edited, a new file.
    fs::remove(fs::path(folder_.Path()) / ".._x.txt");
    testsupport::WriteFileBytes((docs / "c.txt").string(), "C1 and more");
    testsupport::WriteFileBytes((docs / "d.txt").string(), "D1 here");
    testsupport::WriteFileBytes((docs / "new.txt").string(), "N");
    Filter().ClearCalls();

    const std::string report = Run();
    EXPECT_EQ(failures_, 0) << report;
    EXPECT_EQ(LocalTree(), (Tree{{"Docs/a.txt", "A2"},
                                 {"Docs/c.txt", "C1 and more"},
                                 {"Docs/d.txt", "D1 here"},
                                 {"Docs/e.txt", "E1"},
                                 {"Docs/new.txt", "N"}}));
    // Only a is fetched: the unchanged items' dates came back exactly from the state.
    EXPECT_THAT(report, HasSubstr("downloaded Docs/a.txt\n"));
    std::size_t downloads = 0;
    for (std::size_t at = report.find("downloaded "); at != std::string::npos;
         at = report.find("downloaded ", at + 1)) {
        ++downloads;
    }
    EXPECT_EQ(downloads, 1u) << report;
    EXPECT_THAT(report,
                HasSubstr("removed here (gone from its folder on the server) Docs/b.txt\n"));
    EXPECT_THAT(report, HasSubstr("conflict (changed on both sides, kept as it is) Docs/d.txt\n"));
    EXPECT_THAT(report, HasSubstr("deleted on the server .._x.txt\n"));
    EXPECT_THAT(report, HasSubstr("uploaded change Docs/c.txt\n"));
    EXPECT_THAT(report, HasSubstr("uploaded new Docs/new.txt\n"));
    // The filter reads the very file the host looked at, through its descriptor.
    EXPECT_THAT(Filter().Calls(), Contains("DeleteFileRemote x"));
    EXPECT_THAT(
        Filter().Calls(),
        Contains(testing::ContainsRegex("^CopyFileRemote /proc/self/fd/[0-9]+ c.txt map 1")));
    EXPECT_THAT(
        Filter().Calls(),
        Contains(testing::ContainsRegex("^CopyFileRemote /proc/self/fd/[0-9]+ new.txt map 0")));
    EXPECT_THAT(Filter().Calls(), Not(Contains(HasSubstr("d.txt map"))));

    HostState second("", "");
    ASSERT_EQ(second.Load(folder_.Path(), error), HostState::Loaded::Read);
    EXPECT_TRUE(second.Root().items.empty());
    ASSERT_EQ(second.Root().folders.size(), 1u);
    std::vector<std::string> held;
    for (const synchost::HeldItem& item : second.Root().folders[0].items) {
        held.push_back(item.path);
    }
    EXPECT_THAT(held, testing::UnorderedElementsAre("Docs/a.txt", "Docs/c.txt", "Docs/d.txt",
                                                    "Docs/e.txt", "Docs/new.txt"));
}

TEST_F(SyncDriverTest, AFailedListingSkipsTheFolderAndNothingIsDeleted) {
    Run();
    fs::remove(fs::path(folder_.Path()) / "Docs" / "a.txt");
    listings_[u"docs"].result = E_ACCESSDENIED;
    Filter().ClearCalls();
    const std::string report = Run();
    EXPECT_EQ(failures_, 1) << report;
    EXPECT_THAT(report, HasSubstr("FAILED listing of folder Docs: 0x80070005"));
    EXPECT_THAT(Filter().Calls(), Not(Contains(HasSubstr("DeleteFileRemote"))));
}

TEST_F(SyncDriverTest, AFolderPassRunsAgainWhileTheFilterHasMoreItems) {
    int rounds = 0;
    Script().raises["HasMoreItems"] = [&] { Script().hasMoreItems = ++rounds < 3; };
    const std::string report = Run();
    EXPECT_EQ(failures_, 0) << report;
    EXPECT_THAT(report, HasSubstr("folder (top) (round 3)"));
    EXPECT_THAT(report, Not(HasSubstr("folder (top) (round 4)")));
    EXPECT_EQ(std::count(Filter().Calls().begin(), Filter().Calls().end(), "StoreChangeToken map"),
              4)
        << "three rounds of the root, one of Docs";
}

TEST_F(SyncDriverTest, AFolderGoneFromTheServerGoesHereAndAFolderRemovedHereIsSkipped) {
    listings_[u"svc;top"].subFolders.push_back({.name = u"Old", .location = u"old"});
    listings_[u"old"] = {.items = {Item(u"o.txt", u"o", 45005.0)}};
    Script().remoteContents[u"o"] = "O1";
    Run();
    ASSERT_EQ(testsupport::FileBytes((fs::path(folder_.Path()) / "Old" / "o.txt").string()), "O1");

    listings_[u"svc;top"].subFolders.pop_back();
    Script().deletedKeys = {u"old"};
    fs::remove_all(fs::path(folder_.Path()) / "Docs");
    Filter().ClearCalls();
    const std::string report = Run();
    EXPECT_FALSE(fs::exists(fs::path(folder_.Path()) / "Old"));
    EXPECT_THAT(report, HasSubstr("removed here (gone from its folder on the server) Old\n"));
    // Folders are not driven: the documents of a folder removed here stay on the server.
    EXPECT_THAT(report, HasSubstr("FAILED folder (missing locally, skipped) Docs"));
    EXPECT_THAT(Filter().Calls(), Not(Contains(HasSubstr("DeleteFileRemote"))));
    EXPECT_EQ(failures_, 1);
}

TEST_F(SyncDriverTest, AFilterThatDoesNotCheckDeletionsRemovesNothingAndFailsNothing) {
    Run();
    Script().isDeletedRemote = E_NOTIMPL;
    Filter().ClearCalls();
    const std::string report = Run();
    EXPECT_EQ(failures_, 0) << report;
    EXPECT_THAT(report, HasSubstr("the filter does not check for deletions on the server"));
    EXPECT_EQ(LocalTree().size(), 6u);
    // Asked once for the run.
    EXPECT_EQ(
        std::count_if(Filter().Calls().begin(), Filter().Calls().end(),
                      [](const std::string& call) { return call.starts_with("IsDeletedRemote"); }),
        1);
}

// An upload's stamp is the file's before the upload starts: an edit made meanwhile is seen as
// a change by the next run.
TEST_F(SyncDriverTest, AnEditMadeDuringItsUploadIsAChangeForTheNextRun) {
    Run();
    HostState first("", "");
    std::string error;
    ASSERT_EQ(first.Load(folder_.Path(), error), HostState::Loaded::Read);
    const std::string c = (fs::path(folder_.Path()) / "Docs" / "c.txt").string();
    Script().existingRemote = {u"c"};
    Script().remoteHashes[u"c"] =
        *first.Root().folders[0].items[2].map->Str(u"Quellix.FromServerETag");
    testsupport::WriteFileBytes(c, "C2");
    Script().raises["CopyFileRemote"] = [&] { testsupport::WriteFileBytes(c, "C3, meanwhile"); };
    const std::string report = Run();
    ASSERT_THAT(report, HasSubstr("uploaded change Docs/c.txt\n"));
    HostState second("", "");
    ASSERT_EQ(second.Load(folder_.Path(), error), HostState::Loaded::Read);
    const synchost::HeldItem& held = second.Root().folders[0].items[2];
    ASSERT_EQ(held.path, "Docs/c.txt");
    struct stat status {};
    ASSERT_EQ(::stat(c.c_str(), &status), 0);
    EXPECT_NE(held.stamp, synchost::StampOf(status));
}

}  // namespace
