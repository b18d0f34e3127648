// The destination's files reached without following a link: nothing done at a held path reaches
// outside the destination, removals take only unchanged regular files, and a download takes its
// place with the mode it should have.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "synchost/LocalTree.h"
#include "tests/support/FileFixture.h"
#include "tests/support/TempDirectory.h"

namespace {

namespace fs = std::filesystem;
using synchost::DownloadFile;
using synchost::FileStamp;
using synchost::LocalFile;
using synchost::LocalFolder;
using synchost::LocalTree;
using synchost::OpenedFile;

// A destination "dest" holding the folder "Held" (with "a.txt"), and beside it a folder
// "outside" (with "x.txt", a download file and an empty folder "sub") that links in the
// destination lead to.
class LocalTreeTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder_.File("dest/Held"));
        fs::create_directories(folder_.File("outside/sub"));
        folder_.Write("dest/Held/a.txt", "held");
        folder_.Write("outside/x.txt", "not the destination's");
        folder_.Write("outside/" + DownloadFile::NamePrefix() + "left", "not the destination's");
        std::string error;
        tree_ = LocalTree::Open(Dest(""), error);
        ASSERT_TRUE(tree_) << error;
    }

    std::string Dest(const std::string& path) const {
        return path.empty() ? folder_.File("dest") : folder_.File("dest/" + path);
    }
    void Link(const std::string& path, const std::string& to) const {
        ASSERT_EQ(::symlink(to.c_str(), Dest(path).c_str()), 0) << path;
    }
    std::set<std::string> Outside() const {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.File("outside"))) {
            paths.insert(fs::relative(entry.path(), folder_.File("outside")).string());
        }
        return paths;
    }
    FileStamp StampAt(const std::string& path) const { return tree_->LookAt(path).stamp; }

    testsupport::TempDirectory folder_;
    std::optional<LocalTree> tree_;
};

TEST_F(LocalTreeTest, NothingGoesThroughALink) {
    Link("Linked", folder_.File("outside"));
    Link("Held/x.txt", folder_.File("outside/x.txt"));
    const std::set<std::string> outside = Outside();
    const LocalTree& tree = *tree_;
    std::string error;
    const struct {
        const char* what;
        std::function<bool()> done;
    } cases[] = {
        {"remove a file in a linked folder",
         [&] { return tree.RemoveFile("Linked/x.txt", std::nullopt, error); }},
        {"remove a linked file",
         [&] { return tree.RemoveFile("Held/x.txt", std::nullopt, error); }},
        {"remove a folder in a linked folder",
         [&] { return tree.RemoveFolder("Linked/sub", error); }},
        {"remove a linked folder", [&] { return tree.RemoveFolder("Linked", error); }},
        {"make a folder in a linked folder", [&] { return tree.MakeFolder("Linked/new", error); }},
        {"list a linked folder",
         [&] {
             std::vector<LocalFolder::Entry> entries;
             return tree.List("Linked", entries, error);
         }},
        {"read a file in a linked folder",
         [&] { return tree.OpenFile("Linked/x.txt", error).IsOpen(); }},
        {"read a linked file", [&] { return tree.OpenFile("Held/x.txt", error).IsOpen(); }},
        {"download into a linked folder",
         [&] { return tree.NewDownload("Linked", error).IsMade(); }},
        {"climb out by name",
         [&] { return tree.OpenFile("Held/../../outside/x.txt", error).IsOpen(); }},
    };
    for (const auto& entry : cases) {
        error.clear();
        EXPECT_FALSE(entry.done()) << entry.what;
        EXPECT_FALSE(error.empty()) << entry.what;
    }
    tree.RemoveLeftDownloads("Linked");
    EXPECT_EQ(Outside(), outside);
    EXPECT_EQ(testsupport::FileBytes(folder_.File("outside/x.txt")), "not the destination's");
    EXPECT_TRUE(fs::is_symlink(Dest("Linked")));
    EXPECT_TRUE(fs::is_symlink(Dest("Held/x.txt")));

    // A link, at a path or on the way to it, is looked at as one.
    for (const char* path : {"Linked", "Linked/x.txt", "Held/x.txt"}) {
        EXPECT_EQ(tree.LookAt(path).kind, LocalFile::Kind::Link) << path;
    }
    EXPECT_EQ(tree.LookAt("Held/a.txt/on").kind, LocalFile::Kind::Missing);
    EXPECT_EQ(tree.LookAt("Held/../Held").kind, LocalFile::Kind::Unreadable);
}

// A folder opened stays the folder it was, also once a link takes its name: a download into it
// (through the filter's path) and its move stay in it.
TEST_F(LocalTreeTest, AnOpenFolderStaysTheFolderItWasWhenALinkTakesItsName) {
    LocalFile what;
    const LocalFolder held = tree_->OpenFolder("Held", what);
    ASSERT_TRUE(held.IsOpen()) << what.error;
    std::string error;
    DownloadFile download = DownloadFile::Make(held, error);
    ASSERT_TRUE(download.IsMade()) << error;
    fs::rename(Dest("Held"), Dest("Moved"));
    Link("Held", folder_.File("outside"));

    testsupport::WriteFileBytes(download.FilterPath(), "downloaded");
    ASSERT_TRUE(download.MoveTo("b.txt", std::nullopt, error)) << error;
    ASSERT_TRUE(held.MakeFolder("made", error)) << error;
    EXPECT_EQ(testsupport::FileBytes(Dest("Moved/b.txt")), "downloaded");
    EXPECT_TRUE(fs::is_directory(Dest("Moved/made")));
    EXPECT_FALSE(fs::exists(folder_.File("outside/b.txt")));
    EXPECT_FALSE(fs::exists(folder_.File("outside/made")));

    // An opened file is read as it was opened, whatever takes its name later.
    const OpenedFile opened = held.OpenFile("a.txt", error);
    ASSERT_TRUE(opened.IsOpen()) << error;
    fs::remove(Dest("Moved/a.txt"));
    ASSERT_EQ(::symlink(folder_.File("outside/x.txt").c_str(), Dest("Moved/a.txt").c_str()), 0);
    EXPECT_EQ(testsupport::FileBytes(opened.FilterPath()), "held");
}

TEST_F(LocalTreeTest, OnlyAnUnchangedFileOrAnEmptyFolderIsRemoved) {
    const FileStamp held = StampAt("Held/a.txt");
    std::string error;
    EXPECT_FALSE(tree_->RemoveFile("Held/a.txt", FileStamp{held.size + 1, held.modified}, error));
    EXPECT_EQ(error, "changed here");
    EXPECT_FALSE(tree_->RemoveFolder("Held", error));
    EXPECT_FALSE(tree_->RemoveFile("Held", std::nullopt, error));
    EXPECT_TRUE(fs::exists(Dest("Held/a.txt")));

    ASSERT_TRUE(tree_->RemoveFile("Held/a.txt", held, error)) << error;
    ASSERT_TRUE(tree_->RemoveFolder("Held", error)) << error;
    EXPECT_TRUE(testsupport::NamesIn(Dest("")).empty());
}

// A new file takes its mode from the umask, a file replaced keeps its own; a download never
// takes the place of a file that changed or appeared since it was looked at.
TEST_F(LocalTreeTest, ADownloadTakesItsPlaceWithTheModeItShouldHave) {
    const testsupport::ScopedUmask umask(027);
    std::string error;
    const auto downloaded = [&](const std::string& bytes) {
        DownloadFile download = tree_->NewDownload("Held", error);
        EXPECT_TRUE(download.IsMade()) << error;
        EXPECT_EQ(testsupport::PermissionsOf(Dest("Held/" + download.Name())), 0600);
        testsupport::WriteFileBytes(download.FilterPath(), bytes);
        return download;
    };
    ASSERT_TRUE(downloaded("new").MoveTo("new.txt", std::nullopt, error)) << error;
    EXPECT_EQ(testsupport::PermissionsOf(Dest("Held/new.txt")), 0640);

    ::chmod(Dest("Held/a.txt").c_str(), 0604);
    const FileStamp seen = StampAt("Held/a.txt");
    ASSERT_TRUE(downloaded("second").MoveTo("a.txt", seen, error)) << error;
    EXPECT_EQ(testsupport::FileBytes(Dest("Held/a.txt")), "second");
    EXPECT_EQ(testsupport::PermissionsOf(Dest("Held/a.txt")), 0604);

    // `seen` is no longer the file's stamp; "new.txt" appeared.
    EXPECT_FALSE(downloaded("third").MoveTo("a.txt", seen, error));
    EXPECT_EQ(error, "changed here");
    EXPECT_FALSE(downloaded("third").MoveTo("new.txt", std::nullopt, error));
    EXPECT_EQ(testsupport::FileBytes(Dest("Held/a.txt")), "second");
    EXPECT_EQ(testsupport::FileBytes(Dest("Held/new.txt")), "new");
    // A download that did not take its place is gone.
    EXPECT_EQ(testsupport::NamesIn(Dest("Held")), (std::set<std::string>{"a.txt", "new.txt"}));
}

TEST_F(LocalTreeTest, ListingTellsWhatEachNameIsAndLeftDownloadsGo) {
    Link("Held/link", folder_.File("outside"));
    fs::create_directories(Dest("Held/sub"));
    folder_.Write("dest/Held/" + DownloadFile::NamePrefix() + "left", "partial");
    tree_->RemoveLeftDownloads("Held");
    std::vector<LocalFolder::Entry> entries;
    std::string error;
    ASSERT_TRUE(tree_->List("Held", entries, error)) << error;
    std::set<std::pair<std::string, LocalFile::Kind>> listed;
    for (const LocalFolder::Entry& entry : entries) {
        listed.emplace(entry.name, entry.file.kind);
    }
    EXPECT_EQ(listed, (std::set<std::pair<std::string, LocalFile::Kind>>{
                          {"a.txt", LocalFile::Kind::Regular},
                          {"link", LocalFile::Kind::Link},
                          {"sub", LocalFile::Kind::Folder}}));
}

}  // namespace

// The destination removed, or made again, while it is held: nothing is here, at any path, also
// where the folder held still holds it all (moved aside).
TEST_F(LocalTreeTest, NothingIsHereOnceTheDestinationIsNoLongerTheFolderHeld) {
    const struct {
        const char* name;
        std::function<void(const std::string& dest, const std::string& aside)> away;
    } ways[] = {
        {"removed", [](const std::string& dest, const std::string&) { fs::remove_all(dest); }},
        {"made again",
         [](const std::string& dest, const std::string&) {
             fs::remove_all(dest);
             fs::create_directories(dest + "/Held");
         }},
        {"moved aside",
         [](const std::string& dest, const std::string& aside) { fs::rename(dest, aside); }},
        {"moved aside and made again",
         [](const std::string& dest, const std::string& aside) {
             fs::rename(dest, aside);
             fs::create_directories(dest + "/Held");
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove_all(folder_.File("aside"));
        fs::remove_all(Dest(""));
        fs::create_directories(Dest("Held"));
        folder_.Write("dest/Held/a.txt", "held");
        std::string error;
        tree_ = LocalTree::Open(Dest(""), error);
        ASSERT_TRUE(tree_) << error;
        ASSERT_TRUE(tree_->IsHere());

        way.away(Dest(""), folder_.File("aside"));
        EXPECT_FALSE(tree_->IsHere());
        EXPECT_FALSE(tree_->IsFolderHere(""));
        EXPECT_FALSE(tree_->IsFolderHere("Held"));
        EXPECT_EQ(tree_->LookAt("Held/a.txt").kind, LocalFile::Kind::Missing);
        std::vector<LocalFolder::Entry> entries;
        EXPECT_FALSE(tree_->List("", entries, error));
        EXPECT_FALSE(tree_->MakeFolder("New", error));
        EXPECT_FALSE(fs::exists(Dest("New")));
    }
}
